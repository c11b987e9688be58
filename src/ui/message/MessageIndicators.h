#pragma once

#include "engine/Message.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QWidget>

#include <array>
#include <optional>

class MessageBadge;

// The badges at the end of a message header, in this order: why the text is shown plain ("Deep
// List" or "Large Markdown"), "Truncated" when the answer was stopped, "Error" when it failed (the
// tool tip holds the error text). A badge is made the first time it is needed.
class MessageIndicators : public QWidget {
    Q_OBJECT
public:
    explicit MessageIndicators(QWidget *parent = nullptr);

    void setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason);
    // The badges shown, in order.
    QList<MessageBadge *> badges() const;

private:
    enum Kind { deepList, largeMarkdown, truncated, error };
    MessageBadge *badge(Kind kind);
    void show(Kind kind, bool shown);

    std::array<MessageBadge *, 4> m_badges{};
};
