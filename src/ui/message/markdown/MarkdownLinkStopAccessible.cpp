/*
 * Exposes a MarkdownLinkStop to accessibility as a linked Link widget. Its name is the words, its
 * description the address, and a press action calls activate() as Return does.
 */
#include "ui/message/markdown/MarkdownLinkStopAccessible.h"

#include "ui/message/markdown/MarkdownLinkStop.h"

MarkdownLinkStopAccessible::MarkdownLinkStopAccessible(MarkdownLinkStop *stop)
    : QAccessibleWidget(stop, QAccessible::Link)
{
}

QAccessibleInterface *MarkdownLinkStopAccessible::factory(const QString &className, QObject *object)
{
    // The factory is asked about every object, so the exact class name is checked first;
    // subclasses get no interface here.
    if (className != QLatin1String(MarkdownLinkStop::staticMetaObject.className()))
        return nullptr;
    auto *stop = qobject_cast<MarkdownLinkStop *>(object);
    return stop ? new MarkdownLinkStopAccessible(stop) : nullptr;
}

MarkdownLinkStop *MarkdownLinkStopAccessible::stop() const
{
    // The widget is always the stop this interface was constructed with.
    return static_cast<MarkdownLinkStop *>(widget());
}

QString MarkdownLinkStopAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        // Whitespace is collapsed; words that are empty or only spaces leave the address as the
        // name.
        const QString words = stop()->text().simplified();
        return words.isEmpty() ? stop()->url() : words;
    }
    case QAccessible::Description:
        return stop()->url();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State MarkdownLinkStopAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
}

QStringList MarkdownLinkStopAccessible::actionNames() const
{
    // Press comes first, ahead of the widget's own actions.
    return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
}

void MarkdownLinkStopAccessible::doAction(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction())
        stop()->activate();
    else
        QAccessibleWidget::doAction(actionName);
}
