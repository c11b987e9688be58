#pragma once

#include "engine/Message.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QWidget>

#include <optional>

class ChatViewModel;
class MessageAttachmentStrip;
class MessageContentView;
class MessageHeaderView;
class MessageViewState;
class PersonaManager;
class QMenu;
class SearchService;

// One row of the conversation: the header (author, persona chip, hover buttons, badges), the text,
// and the images and texts sent with the message. The row is made once per message and keeps its
// view state (hover, raw view, copy confirmation) while the message changes; it redraws only when
// the message did. Its tint and border show a pair marked for deletion, a failed answer, or the
// author; its context menu repeats the header's actions. The row takes the keyboard from Tab and from the
// list's keys (not from a click, which goes to what lies under the pointer) and shows a ring while it has it.
class MessageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 8;

    // search may be null (no find in chat).
    MessageView(ChatViewModel &chat, SearchService *search, PersonaManager &personas, const Message &message,
                QWidget *parent = nullptr);
    ~MessageView() override;

    // Shows the message again when it differs from the one shown.
    void setMessage(const Message &message);
    const Message &message() const { return m_message; }
    QUuid messageId() const { return m_message.id; }
    // Test and benchmark seam: why the text is shown plain, if it is.
    std::optional<MarkdownRenderingFallbackReason> markdownFallbackReason() const { return m_reason; }

    MessageViewState &state() const { return *m_state; }
    MessageHeaderView *header() const { return m_header; }
    MessageContentView *content() const { return m_content; }
    // Test seam: attachmentStrip(), for tests that click and read it as a user would.
    // Null when the message has no attachments.
    MessageAttachmentStrip *attachmentStrip() const { return m_strip; }

    // The tint and the border as painted now; no border is a zero width.
    QColor backgroundColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;

    // What screen readers hear of the row: the author line (author or model, and the persona of an
    // answer), the badges shown, and the text as the user sees it.
    QString accessibleTitle() const;
    QString accessibleBadges() const;
    QString accessibleText() const;

    // For a row that is going: gives its text's widgets up a part at a time, until the deadline; true once
    // what is left is cheap to destroy.
    bool shedContent(QDeadlineTimer deadline);

    // The context menu with its items, built afresh; the caller owns it.
    QMenu *createContextMenu();

    // At the current width: the layout's own hint would lay the text out at a passing width.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void display(const Message &message, bool textChanged);
    void markdownRefused(MarkdownRenderingFallbackReason reason);
    bool isMarkedForDeletion() const;
    void copyMessage();
    void announceChanges();

    ChatViewModel &m_chat;
    MessageViewState *m_state;
    Message m_message;
    std::optional<MarkdownRenderingFallbackReason> m_reason;
    MessageHeaderView *m_header;
    MessageContentView *m_content;
    MessageAttachmentStrip *m_strip = nullptr;
    // What screen readers were last told, while one listens.
    QString m_announcedTitle;
    QString m_announcedText;
};
