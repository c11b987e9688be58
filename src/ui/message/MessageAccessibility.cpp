/*
 * Registers a Qt accessibility factory that gives message rows, rendered Markdown segments and
 * plain text views their accessible interfaces. A row reports itself as a list item whose text,
 * title and badges come from its MessageView. Its accessible parent is the nearest ancestor marked
 * by setRowList, found by walking up the widget tree, and the default parent when no such ancestor
 * exists. The factory has to be installed before those interfaces are requested; later calls to
 * install do nothing.
 */
#include "ui/message/MessageAccessibility.h"

#include "ui/design/TextWidgetAccessible.h"
#include "ui/message/MessageView.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/text/PlainTextView.h"
#include "ui/text/PlainTextViewAccessible.h"

#include <QTextDocument>
#include <QWidget>

#include <utility>

namespace {

// The name of the dynamic property that marks the row list; only whether it reads as true matters.
constexpr const char *rowListProperty = "messageRowList";

// A row: a list item whose parent is the list that holds it.
class MessageRowAccessible : public TextWidgetAccessible {
public:
    explicit MessageRowAccessible(MessageView *row)
        : TextWidgetAccessible(
              row, QAccessible::ListItem, [row] { return row->accessibleText(); },
              [row] { return row->accessibleTitle(); }, [row] { return row->accessibleBadges(); })
    {
    }

    QAccessibleInterface *parent() const override
    {
        // Jumping to the marked list skips any layout widgets between the row and the list.
        if (QWidget *list = MessageAccessibility::rowList(widget()))
            return QAccessible::queryAccessibleInterface(list);
        return TextWidgetAccessible::parent();
    }
};

QAccessibleInterface *messageFactory(const QString &className, QObject *object)
{
    // Matching goes by class name, and qobject_cast then returns null for an object of another
    // type that reports the same name.
    if (className == QLatin1String("MessageView")) {
        auto *row = qobject_cast<MessageView *>(object);
        return row ? new MessageRowAccessible(row) : nullptr;
    }
    if (className == QLatin1String("MarkdownTextSegment")) {
        auto *segment = qobject_cast<MarkdownTextSegment *>(object);
        return segment ? new TextWidgetAccessible(segment, QAccessible::StaticText, [segment] { return segment->shownText(); })
                       : nullptr;
    }
    // Plain text in all its uses (raw text with find marks, Markdown shown plain).
    if (className == QLatin1String(PlainTextView::staticMetaObject.className())) {
        auto *text = qobject_cast<PlainTextView *>(object);
        return text ? new PlainTextViewAccessible(text) : nullptr;
    }
    // Returning null lets Qt try other factories and its own defaults for every other class.
    return nullptr;
}

}

void MessageAccessibility::install()
{
    static bool installed = false;
    // std::exchange returns the old flag and sets it to true, so only the first call installs the
    // factory.
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(messageFactory);
}

void MessageAccessibility::setRowList(QWidget *list)
{
    list->setProperty(rowListProperty, true);
}

QWidget *MessageAccessibility::rowList(const QWidget *row)
{
    // The walk starts at the row's parent, not at the row itself, and a null row gives null.
    for (QWidget *ancestor = row ? row->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->property(rowListProperty).toBool())
            return ancestor;
        // The search stops at the row's window, so a marked widget above that window is never
        // returned.
        if (ancestor->isWindow())
            break;
    }
    return nullptr;
}
