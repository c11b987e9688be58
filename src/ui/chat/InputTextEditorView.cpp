/*
 * Implements the input bar's editor on top of QPlainTextEdit. keyPressEvent routes keys to
 * handleReturn and handleCopy or turns them into signals; pastes and drops pass through
 * insertFromMimeData and the paste host; drags with files or images are ignored when an ancestor
 * accepts drops. Each text change recomputes the large-text and scroll-indicator states, which
 * feed updateMargins, sizeHint and the size policy. The editor's own scroll bar stays hidden, and
 * a second one, kept in step by syncScrollIndicator, sits inside the right viewport margin.
 */
#include "ui/chat/InputTextEditorView.h"

#include "engine/TextChecks.h"
#include "ui/chat/PasteHost.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/FocusRepaint.h"

#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace {

constexpr int leadingPadding = 8;
constexpr int trailingInset = 4;
// Thresholds read by textDidChange: above 8191 UTF-8 bytes or from 100 line breaks the text counts
// as large, and from 6 line breaks the scroll bar may show.
constexpr qsizetype largeTextBytes = 8191;
constexpr qsizetype largeTextLineBreaks = 100;
constexpr qsizetype scrollIndicatorLineBreaks = 6;

bool isReturnKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool isCopyKey(const QKeyEvent &event)
{
    // Tests the literal Ctrl+C as well as the platform's QKeySequence::Copy binding, so either one
    // reaches handleCopy.
    return (event.key() == Qt::Key_C && event.modifiers().testFlag(Qt::ControlModifier))
        || event.matches(QKeySequence::Copy);
}

// Files (of any kind) and image data: what a drop target for attachments decides about.
bool carriesFilesOrImages(const QMimeData *data)
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    const bool image = std::any_of(formats.cbegin(), formats.cend(), [](const QString &format) {
        // application/x-qt-image is the format Qt uses for image data put into QMimeData with
        // setImageData.
        return format.startsWith(QLatin1String("image/")) || format == QLatin1String("application/x-qt-image");
    });
    if (image)
        return true;
    const QList<QUrl> urls = data->urls();
    // Any local file counts, whatever its type; remote URLs alone never do.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

bool isPasteKey(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_V && event.modifiers().testFlag(Qt::ControlModifier))
        || event.matches(QKeySequence::Paste);
}

}

InputTextEditorView::InputTextEditorView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_scrollBar(new QScrollBar(Qt::Vertical, this))
{
    setFrameShape(QFrame::NoFrame);
    setFont(DesignSystem::bodyFont());
    document()->setDocumentMargin(0);
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The built-in scroll bars stay off; m_scrollBar is shown instead, placed by
    // syncScrollIndicator.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumHeight(minimumTextHeight + 2 * verticalPadding);
    setMaximumHeight(maximumTextHeight + 2 * verticalPadding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab and Shift+Tab move the focus to the next and previous control, as in every multi-line editor
    // of the application: a tab character can only be pasted.
    setTabChangesFocus(true);
    setAccessibleName(QStringLiteral("Message"));

    // Gray backing over the whole padded area; the text area itself stays transparent.
    QPalette background = palette();
    background.setColor(QPalette::Window, DesignSystem::Colors::gray.opacity(0.1).resolve());
    setPalette(background);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(false);

    // The visible scroll bar sits beside the text, left of the trailing padding kept for the host's
    // buttons; it mirrors the editor's own (hidden) one.
    m_scrollBar->hide();
    // The two bars set each other's value; QScrollBar emits valueChanged only when the value
    // actually changes, so the pair settles instead of looping.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &InputTextEditorView::syncScrollIndicator);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(this, &QPlainTextEdit::textChanged, this, &InputTextEditorView::textDidChange);

    updateMargins();
}

QString InputTextEditorView::text() const
{
    // toRawText separates blocks with QChar::ParagraphSeparator, which is turned back into a line
    // break, so two typed lines come back joined by \n.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void InputTextEditorView::setText(const QString &text)
{
    // setPlainText resets the cursor and clears the undo history, which is why an equal text is
    // left alone.
    if (text != this->text())
        setPlainText(text);
}

void InputTextEditorView::setFocused(bool focused)
{
    if (focused)
        setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
}

void InputTextEditorView::setProcessing(bool processing)
{
    m_processing = processing;
}

void InputTextEditorView::setIsDisabled(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    setEnabled(!disabled);
    updateGeometry();
    viewport()->update();
}

void InputTextEditorView::setHasAttachments(bool hasAttachments)
{
    m_hasAttachments = hasAttachments;
}

void InputTextEditorView::setTrailingPadding(int points)
{
    if (m_trailingPadding == points)
        return;
    m_trailingPadding = points;
    updateMargins();
}

void InputTextEditorView::setPlaceholder(const QString &placeholder)
{
    if (m_placeholder == placeholder)
        return;
    m_placeholder = placeholder;
    updateGeometry();
    viewport()->update();
}

QString InputTextEditorView::shownPlaceholder() const
{
    if (!document()->isEmpty())
        return {};
    return m_disabled ? QStringLiteral("Configure a provider to start chatting") : m_placeholder;
}

bool InputTextEditorView::isLargeText() const
{
    return m_largeText;
}

QSize InputTextEditorView::sizeHint() const
{
    // Large text pins the text height at 100; otherwise the taller of content and placeholder is
    // clamped, e.g. 40 points of content gives 40 + 2 × 8 = 56, and 300 gives 100 + 16 = 116.
    const int textHeight = m_largeText ? maximumTextHeight
                                       : std::clamp(std::max(contentHeight(), placeholderHeight()),
                                                    minimumTextHeight, maximumTextHeight);
    return QSize(QPlainTextEdit::sizeHint().width(), textHeight + 2 * verticalPadding);
}

QSize InputTextEditorView::minimumSizeHint() const
{
    return QSize(QPlainTextEdit::minimumSizeHint().width(), minimumTextHeight + 2 * verticalPadding);
}

bool InputTextEditorView::event(QEvent *event)
{
    // Return and Enter with any modifiers are the editor's own, never a window shortcut's.
    if (event->type() == QEvent::ShortcutOverride && isReturnKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void InputTextEditorView::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    if (isReturnKey(*event)) {
        handled = handleReturn(*event);
    } else if (isCopyKey(*event)) {
        handled = handleCopy();
    } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier && !m_disabled
               && m_hasAttachments && document()->isEmpty()) {
        Q_EMIT removeAttachmentRequested();
        handled = true;
    } else if (isPasteKey(*event)) {
        // Every paste goes through insertFromMimeData, which offers it to the paste host first.
        if (!m_disabled)
            paste();
        handled = true;
    }
    if (handled)
        event->accept();
    else
        QPlainTextEdit::keyPressEvent(event);
}

bool InputTextEditorView::handleReturn(const QKeyEvent &event)
{
    // True means handled: a disabled editor, or one with an open composition, neither inserts a
    // line break nor asks to send.
    if (m_disabled || m_composing)
        return true;
    if (event.modifiers().testFlag(Qt::ShiftModifier)) {
        QTextCursor cursor = textCursor();
        cursor.insertText(QStringLiteral("\n"));
        setTextCursor(cursor);
        return true;
    }
    // Whether there is something to send is the host's to decide (ChatViewModel::canSend).
    if (!m_processing)
        Q_EMIT sendRequested();
    // Return is consumed even while an answer is being generated, so it never falls through to the
    // base class as a line break.
    return true;
}

bool InputTextEditorView::handleCopy()
{
    if (m_disabled)
        return true;
    // Returning false lets QPlainTextEdit copy as usual; only blank text in the focused editor is
    // redirected, e.g. three spaces with focus ask for the last message.
    if (!isBlank() || !m_focused)
        return false;
    Q_EMIT copyLastMessageRequested();
    return true;
}

void InputTextEditorView::inputMethodEvent(QInputMethodEvent *event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

bool InputTextEditorView::canInsertFromMimeData(const QMimeData *source) const
{
    if (m_disabled || !source)
        return false;
    // Image data is accepted on top of what the base class takes, but only while a paste host is
    // set to receive it.
    return QPlainTextEdit::canInsertFromMimeData(source) || (m_pasteHost && source->hasImage());
}

void InputTextEditorView::insertFromMimeData(const QMimeData *source)
{
    // Moving text within the editor by dragging is not a paste.
    const bool internalDrop = std::exchange(m_internalDrop, false);
    if (m_disabled || !source)
        return;
    // Moves of the editor's own text skip the paste host, so dragging selected text never turns it
    // into an attachment.
    if (!internalDrop && m_pasteHost && m_pasteHost->takePaste(*source))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

bool InputTextEditorView::leavesDropToWindow(const QMimeData *data) const
{
    if (!carriesFilesOrImages(data))
        return false;
    // Walks up through the parents to and including the window; the first one accepting drops
    // takes files and images, and parents beyond the window are never asked.
    for (const QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->acceptDrops())
            return true;
        if (ancestor->isWindow())
            break;
    }
    return false;
}

void InputTextEditorView::dragEnterEvent(QDragEnterEvent *event)
{
    // Ignored, the drag goes on to the drop target around the editor, which takes it or refuses it.
    if (leavesDropToWindow(event->mimeData()))
        return event->ignore();
    QPlainTextEdit::dragEnterEvent(event);
}

void InputTextEditorView::dragMoveEvent(QDragMoveEvent *event)
{
    if (leavesDropToWindow(event->mimeData()))
        return event->ignore();
    QPlainTextEdit::dragMoveEvent(event);
}

void InputTextEditorView::dropEvent(QDropEvent *event)
{
    if (leavesDropToWindow(event->mimeData()))
        return event->ignore();
    // A drop whose source is the editor or its viewport moves its own text; the flag is read by
    // insertFromMimeData during the base drop and cleared right after it.
    m_internalDrop = event->source() == this || event->source() == viewport();
    QPlainTextEdit::dropEvent(event);
    m_internalDrop = false;
}

void InputTextEditorView::focusInEvent(QFocusEvent *event)
{
    // The box looks the same with and without the focus: only the text cursor (in the viewport) appears.
    FocusRepaint::skip(this, [this, event] { QPlainTextEdit::focusInEvent(event); });
    if (!m_focused) {
        m_focused = true;
        Q_EMIT focusedChanged(true);
    }
}

void InputTextEditorView::focusOutEvent(QFocusEvent *event)
{
    FocusRepaint::skip(this, [this, event] { QPlainTextEdit::focusOutEvent(event); });
    // The editor stays the window's focus while the window is inactive or a popup (its context menu) is open.
    const bool kept = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (m_focused && !kept) {
        m_focused = false;
        Q_EMIT focusedChanged(false);
    }
}

void InputTextEditorView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    const QString placeholder = shownPlaceholder();
    if (placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(DesignSystem::Colors::tertiary.resolve());
    // Wrapped over as many lines as it needs (the editor grows for them) rather than cut.
    painter.drawText(viewport()->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder);
}

void InputTextEditorView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    syncScrollIndicator();
    // Wrapping follows the width, and with it the height of the content.
    if (!m_largeText)
        updateGeometry();
}

void InputTextEditorView::textDidChange()
{
    const QString current = text();
    // For example, 9000 bytes on one line is large; 50 short lines are not large but, having at
    // least 6 line breaks, turn the scroll indicator on.
    m_largeText = TextChecks::utf8Length(current) > largeTextBytes
        || TextChecks::hasAtLeastLineBreaks(current, largeTextLineBreaks);
    // Large text lets the layout stretch the editor vertically; otherwise the fixed height follows
    // sizeHint.
    setSizePolicy(QSizePolicy::Expanding, m_largeText ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    const bool indicators = TextChecks::hasAtLeastLineBreaks(current, scrollIndicatorLineBreaks);
    if (indicators != m_showsScrollIndicators) {
        m_showsScrollIndicators = indicators;
        updateMargins();
    }
    updateGeometry();
    viewport()->update();
}

void InputTextEditorView::updateMargins()
{
    // Room for the scroll bar is kept whenever it may show, so that it never re-wraps the text it scrolls.
    const int scrollBarWidth = m_showsScrollIndicators ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // Right margin: the 4-point inset, the host's trailing padding and, while indicators may show,
    // the style's scroll bar width; e.g. padding 40 with a 12-point bar gives 56.
    setViewportMargins(leadingPadding, verticalPadding, trailingInset + m_trailingPadding + scrollBarWidth,
                       verticalPadding);
    syncScrollIndicator();
}

void InputTextEditorView::syncScrollIndicator()
{
    const QScrollBar *source = verticalScrollBar();
    m_scrollBar->setRange(source->minimum(), source->maximum());
    m_scrollBar->setPageStep(source->pageStep());
    m_scrollBar->setSingleStep(source->singleStep());
    m_scrollBar->setValue(source->value());
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Set against the right edge, left of the inset and trailing padding, between the vertical
    // paddings; qMax keeps the height from going negative in a tiny editor.
    m_scrollBar->setGeometry(width() - trailingInset - m_trailingPadding - extent, verticalPadding, extent,
                             qMax(0, height() - 2 * verticalPadding));
    // Shown only with indicators on and something to scroll, i.e. a maximum above the minimum.
    m_scrollBar->setVisible(m_showsScrollIndicators && source->maximum() > source->minimum());
}

int InputTextEditorView::placeholderHeight() const
{
    const QString placeholder = shownPlaceholder();
    if (placeholder.isEmpty() || viewport()->width() <= 0)
        return 0;
    // Word-wrapped at the viewport width as paintEvent draws it, so the empty editor grows to fit
    // every line of the placeholder.
    return fontMetrics()
        .boundingRect(QRect(0, 0, viewport()->width(), maximumTextHeight), Qt::AlignLeft | Qt::TextWordWrap,
                      placeholder)
        .height();
}

int InputTextEditorView::contentHeight() const
{
    // Sums the heights of all blocks plus the document margin above and below, which the
    // constructor sets to 0; qCeil rounds up so the last line is not cut.
    qreal height = 2 * document()->documentMargin();
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    return qCeil(height);
}

bool InputTextEditorView::isBlank() const
{
    // Blank means no character that TextChecks treats as non-whitespace, so an empty text is blank
    // too.
    return !TextChecks::containsNonWhitespace(text());
}
