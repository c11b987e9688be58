#pragma once

#include "engine/Message.h"
#include "engine/TextRange.h"
#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QWidget>

#include <optional>

class ChatViewModel;
class HighlightedText;
class MarkdownView;
class MessageViewState;
class SearchMarks;
class TypingIndicator;

// The text of one message row: a typing indicator while the answer being generated has no text
// yet; rendered Markdown when the guard allows it, the raw view is off and no find query is typed;
// otherwise the raw text, monospaced and selectable, with the find matches marked. The rendered
// Markdown is kept (hidden) while the raw text shows, and while the find bar is open the raw text is
// laid out ahead, so switching either way is immediate. A double click switches raw and rendered.
class MessageContentView : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { Typing, Markdown, Plain };
    static constexpr int horizontalPadding = 10;

    MessageContentView(ChatViewModel &chat, SearchMarks *search, MessageViewState &state,
                       QWidget *parent = nullptr);
    ~MessageContentView() override;

    // reason: the guard's verdict on the message's text, which the Markdown view is given with it.
    void setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason);
    const Message &message() const { return m_message; }
    Presentation presentation() const { return m_presentation; }

    // The double-click rule: flips the raw view unless the guard refused the text or it is empty.
    void toggleRawMarkdown();

    // Where a range of the message's text is drawn in this view (its coordinates) while it shows the raw
    // text, as during a find; the text up to the range is laid out at once. None in other presentations.
    std::optional<QRect> rangeRect(const TextRange &range);

    // The text as the user sees it now: the rendered Markdown without its formatting, or the raw text;
    // empty while the typing indicator shows.
    QString shownText() const;

    // For a row that is going: gives its rendered text up a part at a time, until the deadline; true once
    // nothing heavy is left.
    bool shed(QDeadlineTimer deadline);

    MarkdownView *markdownView() const { return m_markdown; }
    HighlightedText *plainText() const { return m_plain; }
    // Test seam: typingIndicator(), for tests that click and read it as a user would.
    TypingIndicator *typingIndicator() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The Markdown view refused the text it was given as allowed (its parse ran over its budget).
    void markdownRefused(MarkdownRenderingFallbackReason reason);
    // What shownText() gives may have changed: new text was drawn or the presentation switched.
    void shownTextChanged();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    Presentation choosePresentation() const;
    bool isAnswerBeingGenerated() const;
    void followGeneration();
    void refresh();
    void showTyping();
    void showMarkdown();
    void showPlain();
    MarkdownView *ensureMarkdown();
    HighlightedText *ensurePlain();
    void updateMarks();
    // Lays the plain text out until the deadline (one piece of it at least): ahead while the find bar is open,
    // and before the row turns to it when a query starts. True once it is laid out (or need not be).
    bool prepareStep(QDeadlineTimer deadline);
    int innerWidth(int width) const;
    QWidget *currentWidget() const;
    void place();

    // The marks the plain text was last given.
    struct ShownMarks {
        QList<TextRange> ranges;
        std::optional<TextRange> current;
        bool operator==(const ShownMarks &other) const = default;
    };

    ChatViewModel &m_chat;
    QPointer<SearchMarks> m_search;
    MessageViewState &m_state;
    Message m_message;
    std::optional<MarkdownRenderingFallbackReason> m_reason;
    Presentation m_presentation = Presentation::Markdown;
    MarkdownView *m_markdown = nullptr;
    HighlightedText *m_plain = nullptr;
    QPointer<TypingIndicator> m_typing;
    QMetaObject::Connection m_processingConnection;
    QMetaObject::Connection m_messagesConnection;
    bool m_watchingMarks = false;
    std::optional<ShownMarks> m_shownMarks;
};
