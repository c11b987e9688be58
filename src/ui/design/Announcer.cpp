#include "ui/design/Announcer.h"

#include "ui/design/TextWidgetAccessible.h"

#include <QAccessible>

#include <utility>

namespace {

QAccessibleInterface *announcerFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(Announcer::staticMetaObject.className()))
        return nullptr;
    auto *announcer = qobject_cast<Announcer *>(object);
    if (!announcer)
        return nullptr;
    const auto text = [announcer] { return announcer->text(); };
    return new TextWidgetAccessible(announcer, QAccessible::Notification, text, text);
}

}

Announcer::Announcer(QWidget *window)
    : QWidget(window)
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(announcerFactory);
    setObjectName(QStringLiteral("announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Drawn beneath everything else; shown with its first announcement.
    setGeometry(0, 0, 1, 1);
    lower();
    hide();
}

Announcer *Announcer::of(const QWidget *window)
{
    return window ? window->findChild<Announcer *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void Announcer::announce(QWidget *widget, const QString &text)
{
    if (!widget || text.isEmpty())
        return;
    QWidget *window = widget->window();
    Announcer *announcer = of(window);
    if (!announcer)
        announcer = new Announcer(window);
    announcer->say(text);
}

void Announcer::say(const QString &text)
{
    const QString before = std::exchange(m_text, text);
    if (QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        TextWidgetAccessible::textChanged(this, before, text);
    }
    // Shown (anew): readers speak a notification as it appears, whatever has the keyboard. It stays
    // shown, so that they take it for something on screen.
    if (isHidden()) {
        show();
        return;
    }
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void Announcer::paintEvent(QPaintEvent *)
{
    // Nothing: the announcement is for screen readers only.
}
