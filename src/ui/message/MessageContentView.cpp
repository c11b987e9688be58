#include "ui/message/MessageContentView.h"

#include "engine/ChatViewModel.h"
#include "ui/message/search/HighlightedText.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/MessageViewState.h"
#include "ui/message/search/SearchMarks.h"
#include "ui/message/TypingIndicator.h"

#include <QApplication>
#include <QMouseEvent>

#include <limits>

namespace {

constexpr int typingOverlap = 4;

// Double clicks anywhere inside a message's content switch the raw view, also where a child (a
// code block, the selectable text) takes the click for itself.
class DoubleClickRouter : public QObject {
public:
    static void install()
    {
        static DoubleClickRouter *router = nullptr;
        if (!router) {
            router = new DoubleClickRouter(qApp);
            qApp->installEventFilter(router);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick || !watched->isWidgetType())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A double click that nobody accepts travels up to the parents; act on its first delivery.
        if (mouse->timestamp() == m_lastTimestamp && mouse->globalPosition() == m_lastPosition)
            return false;
        for (auto *widget = static_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
            if (auto *content = qobject_cast<MessageContentView *>(widget)) {
                m_lastTimestamp = mouse->timestamp();
                m_lastPosition = mouse->globalPosition();
                content->toggleRawMarkdown();
                break;
            }
        }
        return false;
    }

private:
    using QObject::QObject;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastPosition{-1e9, -1e9};
};

}

MessageContentView::MessageContentView(ChatViewModel &chat, SearchMarks *search, MessageViewState &state,
                                       QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_search(search)
    , m_state(state)
{
    DoubleClickRouter::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&state, &MessageViewState::showRawMarkdownChanged, this, &MessageContentView::refresh);
    if (search) {
        // A row that follows a query from off screen lays its plain text out in steps of its own first, if
        // that was not done ahead, so that the slice it follows in keeps to its time.
        const auto prepare = [this](QDeadlineTimer deadline) { return prepareStep(deadline); };
        search->rowRefreshes().enlist(
            this,
            [this] {
                refresh();
                updateMarks();
            },
            prepare);
        search->enlistAhead(this, prepare);
    }
}

bool MessageContentView::shed(QDeadlineTimer deadline)
{
    if (m_markdown && !m_markdown->shed(deadline))
        return false;
    if (m_plain && !deadline.hasExpired()) {
        delete std::exchange(m_plain, nullptr);
        m_shownMarks.reset();
    }
    return !m_plain;
}

TypingIndicator *MessageContentView::typingIndicator() const
{
    return m_typing;
}

MessageContentView::~MessageContentView()
{
    delete m_typing;
}

void MessageContentView::setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason)
{
    const bool first = m_message.id.isNull();
    const bool textChanged = first || message.content != m_message.content || message.role != m_message.role;
    m_message = message;
    m_reason = reason;
    if (first && m_search) {
        m_search->watch(message.id, this, [this] { updateMarks(); });
    }
    if (textChanged) {
        if (m_markdown && !m_reason) {
            m_markdown->setRole(message.role);
            m_markdown->setContent(message.content, m_reason);
        }
        if (m_plain)
            m_plain->setText(message.content);
    }
    followGeneration();
    refresh();
    // Rendered Markdown tells when its new text is drawn.
    if (textChanged && m_presentation != Presentation::Markdown)
        Q_EMIT shownTextChanged();
    if (first)
        updateMarks();
}

bool MessageContentView::isAnswerBeingGenerated() const
{
    // Only the message being answered: an earlier answer that ended empty shows no indicator.
    return m_message.role == MessageRole::Assistant && m_message.content.isEmpty() && m_chat.isProcessing()
           && !m_chat.messages().isEmpty() && m_chat.messages().last().id == m_message.id;
}

void MessageContentView::followGeneration()
{
    // Only an empty answer can show the indicator; other rows need not hear about generation.
    const bool mayType = m_message.role == MessageRole::Assistant && m_message.content.isEmpty();
    if (mayType == bool(m_processingConnection))
        return;
    if (mayType) {
        m_processingConnection = connect(&m_chat, &ChatViewModel::isProcessingChanged, this, &MessageContentView::refresh);
        m_messagesConnection = connect(&m_chat, &ChatViewModel::messagesChanged, this, &MessageContentView::refresh);
    } else {
        disconnect(m_processingConnection);
        disconnect(m_messagesConnection);
        m_processingConnection = {};
        m_messagesConnection = {};
    }
}

MessageContentView::Presentation MessageContentView::choosePresentation() const
{
    if (isAnswerBeingGenerated())
        return Presentation::Typing;
    const bool queryActive = m_search && m_search->isQueryActive();
    if (!m_reason && !m_state.showRawMarkdown() && !queryActive)
        return Presentation::Markdown;
    return Presentation::Plain;
}

void MessageContentView::refresh()
{
    const Presentation next = choosePresentation();
    const bool changed = next != m_presentation || !currentWidget();
    m_presentation = next;
    switch (next) {
    case Presentation::Typing: showTyping(); break;
    case Presentation::Markdown: showMarkdown(); break;
    case Presentation::Plain: showPlain(); break;
    }
    if (changed) {
        place();
        updateGeometry();
        Q_EMIT shownTextChanged();
    }
}

void MessageContentView::showTyping()
{
    if (!m_typing) {
        // The indicator reaches 4 points into the header above and the margin below, so it lives
        // in the row when there is one.
        m_typing = new TypingIndicator(parentWidget() ? parentWidget() : this);
    }
    m_typing->show();
    m_typing->raise();
    if (m_markdown)
        m_markdown->hide();
    if (m_plain)
        m_plain->hide();
}

void MessageContentView::showMarkdown()
{
    delete m_typing;
    ensureMarkdown()->show();
    if (m_plain)
        m_plain->hide();
}

void MessageContentView::showPlain()
{
    delete m_typing;
    HighlightedText *plain = ensurePlain();
    if (m_markdown)
        m_markdown->hide();
    plain->show();
}

MarkdownView *MessageContentView::ensureMarkdown()
{
    if (!m_markdown) {
        m_markdown = new MarkdownView(m_message.role, this);
        m_markdown->setAllowTextSelection(false);
        m_markdown->hide();
        m_markdown->resize(innerWidth(width()), 0);
        connect(m_markdown, &MarkdownView::refused, this, &MessageContentView::markdownRefused);
        connect(m_markdown, &MarkdownView::rendered, this, [this] {
            if (m_presentation == Presentation::Markdown)
                Q_EMIT shownTextChanged();
        });
        m_markdown->setContent(m_message.content, m_reason);
    }
    return m_markdown;
}

HighlightedText *MessageContentView::ensurePlain()
{
    if (!m_plain) {
        m_plain = new HighlightedText(this);
        m_plain->hide();
        m_plain->resize(innerWidth(width()), 0);
        m_plain->setText(m_message.content);
        m_shownMarks.reset();
        updateMarks();
    }
    return m_plain;
}

void MessageContentView::updateMarks()
{
    if (!m_plain)
        return;
    // The marks as the plain text draws them: none without a query, and the current range only in the row
    // holding the current match.
    ShownMarks next;
    if (m_search && !m_search->query().isEmpty()) {
        SearchMarks::Marks marks = m_search->marksFor(m_message.id);
        next.ranges = std::move(marks.ranges);
        if (marks.isCurrentMatch)
            next.current = marks.currentRange;
    }
    // A query that starts or ends reaches every row, and most rows' marks stay as they were (none): giving
    // them again would cost each row a look at what of it is on screen and a list freed and made.
    if (m_shownMarks && *m_shownMarks == next)
        return;
    m_plain->setMarks(next.ranges, next.current);
    m_shownMarks = std::move(next);
}

bool MessageContentView::prepareStep(QDeadlineTimer deadline)
{
    const int width = innerWidth(this->width());
    if (width <= 0 || m_presentation == Presentation::Plain)
        return true;
    // Within what the slice has left, in whole milliseconds rounded down (one piece of the text at least).
    const int budgetMs = deadline.isForever() ? std::numeric_limits<int>::max()
                                              : int(std::max<qint64>(deadline.remainingTimeNSecs(), 0) / 1000000);
    return ensurePlain()->prepare(width, budgetMs);
}

std::optional<QRect> MessageContentView::rangeRect(const TextRange &range)
{
    // A row that has not yet followed the query does so now.
    if (m_presentation != Presentation::Plain && choosePresentation() == Presentation::Plain)
        refresh();
    if (m_presentation != Presentation::Plain || !m_plain)
        return std::nullopt;
    const std::optional<QRectF> rect = m_plain->rangeRect(range);
    if (!rect)
        return std::nullopt;
    return rect->toAlignedRect().translated(m_plain->pos());
}

void MessageContentView::toggleRawMarkdown()
{
    if (m_reason || m_message.content.isEmpty())
        return;
    m_state.toggleRawMarkdown();
}

QString MessageContentView::shownText() const
{
    switch (m_presentation) {
    case Presentation::Typing: return {};
    case Presentation::Markdown: return m_markdown ? m_markdown->shownText() : QString();
    case Presentation::Plain: return m_message.content;
    }
    return {};
}

int MessageContentView::innerWidth(int width) const
{
    return std::max(width - 2 * horizontalPadding, 0);
}

QWidget *MessageContentView::currentWidget() const
{
    switch (m_presentation) {
    case Presentation::Typing: return m_typing;
    case Presentation::Markdown: return m_markdown;
    case Presentation::Plain: return m_plain;
    }
    return nullptr;
}

int MessageContentView::heightForWidth(int width) const
{
    if (m_presentation == Presentation::Typing)
        return m_typing ? m_typing->sizeHint().height() - 2 * typingOverlap : 0;
    const QWidget *current = currentWidget();
    return current ? current->heightForWidth(innerWidth(width)) : 0;
}

QSize MessageContentView::sizeHint() const
{
    // At the current width: a hint at a passing width would lay the text out again for nothing.
    return {width(), heightForWidth(width())};
}

QSize MessageContentView::minimumSizeHint() const
{
    return {0, 0};
}

void MessageContentView::place()
{
    const int inner = innerWidth(width());
    if (m_typing) {
        const QPoint origin = m_typing->parentWidget() == this ? QPoint() : pos();
        m_typing->move(origin + QPoint(horizontalPadding, -typingOverlap));
    }
    // The hidden views keep the width too, so that showing them needs no new layout. The view presented
    // takes its own height whether or not the row is on screen yet (a row just added to the list is not
    // visible until the list shows it, and its text must already have its height then), and whatever
    // height this view has for a moment while the row catches up with text that grew.
    const QWidget *presented = currentWidget();
    const int presentedHeight = presented ? presented->heightForWidth(inner) : 0;
    if (m_markdown)
        m_markdown->setGeometry(horizontalPadding, 0, inner, m_markdown == presented ? presentedHeight : m_markdown->height());
    if (m_plain)
        m_plain->setGeometry(horizontalPadding, 0, inner, m_plain == presented ? presentedHeight : m_plain->height());
}

bool MessageContentView::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
        return true;
    }
    return QWidget::event(event);
}

void MessageContentView::resizeEvent(QResizeEvent *)
{
    place();
}

void MessageContentView::moveEvent(QMoveEvent *)
{
    place();
}
