#pragma once

#include "engine/Message.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class ChatViewModel;
class MessageIconButton;
class MessageViewState;

// The hover buttons of a message header: delete, regenerate (answers only), raw-view switch and copy.
// They keep their places and show only while the pointer is over the row, fading in and out over
// 0.1 s; while an answer is generated, delete and regenerate are blank placeholders.
class MessageActionButtons : public QWidget {
    Q_OBJECT
public:
    MessageActionButtons(ChatViewModel &chat, MessageViewState &state, QWidget *parent = nullptr);

    void setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason);

    // Test seams: deleteButton(), regenerateButton(), rawToggle(), for tests that click and read them.
    MessageIconButton *deleteButton() const { return m_delete; }
    // Null for messages that are not answers.
    MessageIconButton *regenerateButton() const { return m_regenerate; }
    MessageIconButton *rawToggle() const { return m_rawToggle; }
    MessageIconButton *copyButton() const { return m_copy; }
    QList<MessageIconButton *> buttons() const;

    // The copy procedure: the Markdown source goes to the clipboard, confirmed for 1.5 s.
    void copy();

private:
    void refresh();
    void revealChanged();
    void addRegenerate();

    ChatViewModel &m_chat;
    MessageViewState &m_state;
    Message m_message;
    std::optional<MarkdownRenderingFallbackReason> m_reason;
    MessageIconButton *m_delete;
    MessageIconButton *m_regenerate = nullptr;
    MessageIconButton *m_rawToggle;
    MessageIconButton *m_copy;
    QVariantAnimation m_fade;
};
