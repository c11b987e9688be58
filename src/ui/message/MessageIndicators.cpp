/*
 * Shows up to four warning badges, kept in an array indexed by Kind. badge() makes each one on
 * first use and inserts it into the layout at the place its Kind order gives. setMessage derives
 * each badge's visibility from the guard's reason and the message's truncated and error fields.
 * badges() reads the array in Kind order, which matches the layout order, and skips hidden or
 * unmade badges.
 */
#include "ui/message/MessageIndicators.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PlainText.h"
#include "ui/message/MessageBadge.h"

#include <QHBoxLayout>

using namespace DesignSystem;

MessageIndicators::MessageIndicators(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(value(Spacing::xs)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MessageBadge *MessageIndicators::badge(Kind kind)
{
    // A badge already made is reused, so each Kind is created at most once.
    if (m_badges[kind])
        return m_badges[kind];
    MessageBadge *made = nullptr;
    switch (kind) {
    case deepList:
        made = new MessageBadge(QStringLiteral("list.bullet.indent"), QStringLiteral("Deep List"), Colors::warning, this);
        made->setToolTip(QStringLiteral("Deeply nested list detected — switched to plaintext for reliable rendering"));
        break;
    case largeMarkdown:
        made = new MessageBadge(QStringLiteral("doc.plaintext"), QStringLiteral("Large Markdown"), Colors::warning, this);
        made->setToolTip(QStringLiteral("Markdown has too many inline elements to render safely — switched to plaintext"));
        break;
    case truncated:
        made = new MessageBadge(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Truncated"),
                                Colors::warning, this);
        break;
    case error:
        made = new MessageBadge(QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("Error"), Colors::error, this);
        break;
    }
    // Every badge except Truncated gets the pointing-hand cursor.
    made->setPointingHand(kind != truncated);
    // Keep the table's order whatever order the badges are made in.
    int position = 0;
    // The position counts the badges already made with a smaller Kind. For example, if Truncated
    // (2) was made first at 0 and Deep List (0) then goes in at 0, Error (3) lands at 2, after
    // both.
    for (int k = 0; k < kind; ++k)
        position += m_badges[k] ? 1 : 0;
    static_cast<QHBoxLayout *>(layout())->insertWidget(position, made);
    m_badges[kind] = made;
    return made;
}

void MessageIndicators::show(Kind kind, bool shown)
{
    // Showing makes the badge if needed. Hiding a badge that was never made does nothing, so
    // unneeded badges are never built.
    if (shown)
        badge(kind)->show();
    else if (m_badges[kind])
        m_badges[kind]->hide();
}

void MessageIndicators::setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason)
{
    show(deepList, reason == MarkdownRenderingFallbackReason::DeeplyNestedList);
    show(largeMarkdown, reason == MarkdownRenderingFallbackReason::ExcessiveInlineContent);
    show(truncated, message.wasTruncated);
    show(error, message.error.has_value());
    // The error tool tip is set after show(), which guarantees the badge exists, and it is reset
    // on each call so it follows the latest error text.
    if (message.error)
        PlainText::setToolTip(m_badges[error], *message.error);
}

QList<MessageBadge *> MessageIndicators::badges() const
{
    QList<MessageBadge *> shown;
    for (MessageBadge *badge : m_badges) {
        if (badge && !badge->isHidden())
            shown.append(badge);
    }
    return shown;
}
