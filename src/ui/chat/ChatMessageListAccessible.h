#pragma once

#include <QAccessibleWidget>

class ChatMessageList;

// What assistive technologies see of the conversation: a list named "Conversation" whose children are the
// message rows in message order (list items), without the widgets that group them for layout. An index
// out of range gives no child.
class ChatMessageListAccessible : public QAccessibleWidget {
public:
    explicit ChatMessageListAccessible(ChatMessageList *list);

    // From now on every message list gets this interface. Safe to call more than once.
    static void install();

    QString text(QAccessible::Text type) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    ChatMessageList *list() const;
};
