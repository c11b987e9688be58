/*
 * Gives assistive technologies a list interface for ChatMessageList. install() registers a factory
 * that builds this interface for each ChatMessageList. Every child query reads list()->rows()
 * afresh, so the children follow rows as they come and go. Once the widget is gone, list() is
 * null, which gives no children and an index of -1.
 */
#include "ui/chat/ChatMessageListAccessible.h"

#include "ui/chat/ChatMessageList.h"

#include <utility>

namespace {

QAccessibleInterface *messageListFactory(const QString &className, QObject *object)
{
    // Any other class gives null, so the next factory or Qt's default builds its interface.
    if (className != QLatin1String("ChatMessageList"))
        return nullptr;
    auto *list = qobject_cast<ChatMessageList *>(object);
    return list ? new ChatMessageListAccessible(list) : nullptr;
}

}

ChatMessageListAccessible::ChatMessageListAccessible(ChatMessageList *list)
    : QAccessibleWidget(list, QAccessible::List)
{
}

void ChatMessageListAccessible::install()
{
    static bool installed = false;
    // std::exchange hands back the old flag while setting it, so only the first call installs the
    // factory.
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(messageListFactory);
}

ChatMessageList *ChatMessageListAccessible::list() const
{
    return static_cast<ChatMessageList *>(widget());
}

QString ChatMessageListAccessible::text(QAccessible::Text type) const
{
    // An accessible name set on the widget wins; the fallback only fills an empty one.
    if (type == QAccessible::Name && widget() && widget()->accessibleName().isEmpty())
        return QStringLiteral("Conversation");
    return QAccessibleWidget::text(type);
}

int ChatMessageListAccessible::childCount() const
{
    return list() ? int(list()->rows().size()) : 0;
}

QAccessibleInterface *ChatMessageListAccessible::child(int index) const
{
    if (!list() || index < 0 || index >= list()->rows().size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(list()->rows().at(index));
}

int ChatMessageListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!list() || !child)
        return -1;
    // qobject_cast gives null for an object that is not a row, and indexOfRow() then answers -1.
    return int(list()->indexOfRow(qobject_cast<const ChatMessageList::Row *>(child->object())));
}

QAccessibleInterface *ChatMessageListAccessible::childAt(int x, int y) const
{
    if (!list())
        return nullptr;
    // Qt passes x and y in screen coordinates; they are mapped into the list before the row is
    // looked up.
    ChatMessageList::Row *row = list()->rowAt(list()->mapFromGlobal(QPoint(x, y)));
    return row ? QAccessible::queryAccessibleInterface(row) : nullptr;
}
