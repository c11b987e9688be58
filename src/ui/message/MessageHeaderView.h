#pragma once

#include "engine/Message.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QWidget>

#include <optional>

class ChatViewModel;
class ElidedLabel;
class MessageActionButtons;
class MessageIndicators;
class MessageViewState;
class PersonaIndicator;
class PersonaManager;

// The first line of a message row: who wrote it ("User", the answering model, or "Assistant"), the
// persona chip of an answer, then at the trailing end the hover buttons and the badges.
class MessageHeaderView : public QWidget {
    Q_OBJECT
public:
    MessageHeaderView(ChatViewModel &chat, PersonaManager &personas, MessageViewState &state, QWidget *parent = nullptr);

    void setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason);

    static QString label(const Message &message);
    // Who wrote the message, as screen readers say it: "Your message", or "Answer from " and the label.
    static QString spokenAuthor(const Message &message);

    // Test seams: labelView(), actionButtons(), for tests that click and read them.
    ElidedLabel *labelView() const { return m_label; }
    // Null for messages that are not answers.
    PersonaIndicator *personaIndicator() const { return m_persona; }
    MessageActionButtons *actionButtons() const { return m_buttons; }
    MessageIndicators *indicators() const { return m_indicators; }

private:
    PersonaManager &m_personas;
    ElidedLabel *m_label;
    PersonaIndicator *m_persona = nullptr;
    MessageActionButtons *m_buttons;
    MessageIndicators *m_indicators;
};
