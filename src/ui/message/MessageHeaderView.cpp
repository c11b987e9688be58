/*
 * Builds the first line of a message row as an elided author label, a stretch, then the action
 * buttons and the badges. setMessage sets the label text, passes the guard's verdict on to the
 * buttons and the badges, and for an answer also sets the persona chip. The chip is made the first
 * time an answer arrives and is kept after that.
 */
#include "ui/message/MessageHeaderView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/message/MessageActionButtons.h"
#include "ui/message/MessageIndicators.h"
#include "ui/message/PersonaIndicator.h"

#include <QHBoxLayout>

using namespace DesignSystem;

MessageHeaderView::MessageHeaderView(ChatViewModel &chat, PersonaManager &personas, MessageViewState &state,
                                     QWidget *parent)
    : QWidget(parent)
    , m_personas(personas)
    , m_label(new ElidedLabel(Colors::secondary, this))
    , m_buttons(new MessageActionButtons(chat, state, this))
    , m_indicators(new MessageIndicators(this))
{
    m_label->setFont(systemFont(10));
    m_label->setToolTipRule(ElidedLabel::ToolTip::Always);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(int(value(Spacing::xs)));
    layout->addWidget(m_label);
    layout->addStretch(1);
    layout->addWidget(m_buttons);
    layout->addWidget(m_indicators);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString MessageHeaderView::label(const Message &message)
{
    if (message.role == MessageRole::User)
        return QStringLiteral("User");
    // Every role other than User is named by its model, so an answer with an empty model name
    // reads "Assistant".
    return message.modelName.isEmpty() ? QStringLiteral("Assistant") : message.modelName;
}

QString MessageHeaderView::spokenAuthor(const Message &message)
{
    if (message.role == MessageRole::User)
        return QStringLiteral("Your message");
    return QStringLiteral("Answer from ") + label(message);
}

void MessageHeaderView::setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason)
{
    m_label->setText(label(message));
    if (message.role == MessageRole::Assistant) {
        // The chip is created lazily. Rows that only ever hold user messages never build a
        // PersonaIndicator.
        if (!m_persona) {
            m_persona = new PersonaIndicator(m_personas, this);
            // Index 0 holds the label and index 1 the stretch, so inserting at 1 puts the chip
            // right after the author and ahead of the stretch that pushes the buttons to the
            // trailing end.
            static_cast<QHBoxLayout *>(layout())->insertWidget(1, m_persona);
            // Read after the author, as it stands on screen.
            m_persona->stackUnder(m_buttons);
        }
        m_persona->setPersonaId(message.personaId);
    }
    // The buttons and the badges get the same verdict that MessageContentView gets, so the
    // raw-view toggle and the plain-text badges agree with what is drawn.
    m_buttons->setMessage(message, reason);
    m_indicators->setMessage(message, reason);
}
