#pragma once

#include <QColor>
#include <QPointF>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class AppState;
class ChatEmptyStateView;
class ChatInputView;
class ChatMessageList;
class ChatTopBar;
class ChatViewModel;
class DropHighlightView;
class PersonaManager;
class ProviderConfigurationManager;
class QMimeData;
class QVariantAnimation;
class TransparentScrollView;
struct Notification;
struct TextRange;

// The working area of the main window: the top bar (find bar or persona chip), the conversation (or the
// empty state) in a transparent scroll view, and the input bar, over a tint that follows the appearance
// and the frosted-glass setting. A new message scrolls the list to its end; text streaming into the last
// message does not move it. Escape leaves the deletion confirmation; Ctrl+E clears the persona. Whenever
// the window is shown or activated, the message input takes the keyboard focus, unless another text of
// the window the user clicked into (the find bar, a code block, a message's text) or the message being read
// has it. Tab and
// Shift+Tab go through the controls in reading order. An answer that ends is announced to screen readers:
// where it came from (and that it was stopped, when the user stopped it), or the error it ended with.
class ChatView : public QWidget {
    Q_OBJECT
public:
    // Gets the dropped data; true when it was taken (an image was found).
    using DropHandler = std::function<bool(const QMimeData &)>;
    // Tells while dragging whether the data can be dropped.
    using DropProbe = std::function<bool(const QMimeData &)>;

    static constexpr int scrollMilliseconds = 250;

    ChatView(ChatViewModel &viewModel, AppState &appState, ProviderConfigurationManager &providers,
             PersonaManager &personas, QWidget *parent = nullptr);

    ChatViewModel &viewModel() const { return m_viewModel; }
    // Test seams: topBar() to emptyState(), the parts tests click and read as a user would.
    ChatTopBar *topBar() const { return m_topBar; }
    TransparentScrollView *scrollView() const { return m_scrollView; }
    ChatMessageList *messageList() const { return m_messageList; }
    ChatEmptyStateView *emptyState() const { return m_emptyState; }
    ChatInputView *inputView() const { return m_inputView; }

    bool disableFrostedGlass() const { return m_disableFrostedGlass; }
    // Test seam: a drag over the window is shown as a drop target.
    bool isWindowDropTargeted() const { return m_dropTargeted; }
    QColor tintColor() const;
    // What lies beneath the chat, asked at every paint. With it the chat lays its tint over that colour
    // itself and paints its whole area opaquely, so nothing beneath it has to be painted first (the
    // window is opaque: the pixels are the same as blending the tint over what was painted).
    void setBackdrop(std::function<QColor()> backdrop);

    // Without a handler the chat area takes no drops; without a probe it takes every drag. The view starts
    // with the image drop of the input bar's file picker, which refuses drags that carry no image.
    void setDropHandler(DropHandler handler, DropProbe probe = {});

    // Scrolls so that the anchor point of the message's row (0 top .. 1 bottom) meets the same point of
    // the visible area, within the scrollable range.
    void scrollToMessage(const QUuid &messageId, qreal anchorY, bool animated = false);
    // Scrolls the bottom anchor to the bottom of the visible area.
    void scrollToBottom(bool animated);
    bool isScrollAnimating() const;

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void readWindowSettings();
    void readOpacitySettings();
    void messagesChanged();
    void refreshTopBar(bool animated = true);
    void showList(bool list);
    void scrollTo(const std::function<int()> &target, bool animated);
    void settleLayout();
    void setDropTargeted(bool targeted);
    // shown: the window has just been shown (rather than activated again).
    void focusInputUnlessTyping(bool shown);
    void handleSearchMatch(const Notification &notification);
    // Scrolls so that the whole of a range of a message's raw text is in view, from where it is laid out;
    // false when the message's row does not show its raw text.
    bool revealRange(const QUuid &messageId, const TextRange &range);

    // Tells screen readers that the answer asked for came or failed, once it has ended.
    void announceAnswer();

    ChatViewModel &m_viewModel;
    AppState &m_appState;
    PersonaManager &m_personas;
    ChatTopBar *m_topBar;
    ChatMessageList *m_messageList;
    ChatEmptyStateView *m_emptyState;
    TransparentScrollView *m_scrollView;
    ChatInputView *m_inputView;
    DropHighlightView *m_dropHighlight;
    QVariantAnimation *m_scrollAnimation;
    int m_scrollStart = 0;
    int m_scrollTarget = 0;
    DropHandler m_dropHandler;
    DropProbe m_dropProbe;
    std::function<QColor()> m_backdrop;
    // The backdrop and tint (as RGBA) the opaque colour was last composed from, and that colour.
    std::optional<std::pair<QRgb, QRgb>> m_composedFrom;
    QColor m_composed;
    std::optional<QUuid> m_lastMessageId;
    // While an answer is generated: the messages there were before it, none of which is its answer.
    QSet<QUuid> m_beforeAnswer;
    bool m_answering = false;
    qsizetype m_messageCount = 0;
    bool m_listShown = false;
    // The list was just scrolled to its end for new rows: it stays there while their texts settle
    // (a Markdown text is drawn once its parse lands), until the user scrolls or text streams in.
    bool m_holdEnd = false;
    bool m_scrollingToEnd = false;
    bool m_disableFrostedGlass = false;
    bool m_dropTargeted = false;
};
