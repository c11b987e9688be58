#include "ui/message/MessageAccessibility.h"

#include "ui/design/TextWidgetAccessible.h"
#include "ui/message/MessageView.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/text/PlainTextView.h"
#include "ui/text/PlainTextViewAccessible.h"

#include <QTextDocument>

#include <utility>

namespace {

QAccessibleInterface *messageFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("MessageView")) {
        auto *row = qobject_cast<MessageView *>(object);
        return row ? new TextWidgetAccessible(
                         row, QAccessible::ListItem, [row] { return row->accessibleText(); },
                         [row] { return row->accessibleTitle(); }, [row] { return row->accessibleBadges(); })
                   : nullptr;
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
    return nullptr;
}

}

void MessageAccessibility::install()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(messageFactory);
}
