/*
 * Builds the popover of a text tile: a header with the source, the capture time and a copy button,
 * a divider, and a read-only wrapping view with the whole text. The copy button puts the text on
 * the clipboard and swaps its icon and accessible name to a check mark. A single-shot timer turns
 * the button back. copiedToClipboardChanged fires only when the state really changes. Once
 * everything is built, fitHeight estimates the wrapped text's height and fixes the popover's
 * height between minHeight and maxHeight.
 */
#include "ui/attachments/TextPreviewPopover.h"

#include "ui/attachments/AttachmentSource.h"
#include "ui/design/Clipboard.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/FocusRing.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int padding = 16;
constexpr int copyButtonSide = 28;
constexpr int copySymbolSize = 14;
// This is the document margin of the text view. fitHeight takes it off both sides of the width and
// adds it above and below, so the two must stay in step.
constexpr int textMargin = 4;
// Longer texts are not measured: they fill the popover's largest height anyway.
constexpr qsizetype measuredLength = 4000;
}

TextPreviewPopover::TextPreviewPopover(QWidget *anchor, const CapturedText &capturedText)
    : AttachmentPopover(anchor)
    , m_capturedText(capturedText)
    , m_copyButton(new QToolButton(this))
    , m_textView(new QPlainTextEdit(this))
{
    // The width is fixed from the same constant that fitHeight uses for its wrap width.
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(DesignSystem::value(DesignSystem::Spacing::standard));

    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setAutoRaise(true);
    m_copyButton->setFixedSize(copyButtonSide, copyButtonSide);
    m_copyButton->setIconSize(QSize(copySymbolSize, copySymbolSize));
    // With Tab focus only, a click on the button leaves the keyboard on the text.
    m_copyButton->setFocusPolicy(Qt::TabFocus);
    PointingHandHover::install(m_copyButton);
    connect(m_copyButton, &QToolButton::clicked, this, &TextPreviewPopover::copyText);
    column->addWidget(makeHeader(AttachmentSource::icon(capturedText.sourceApp, capturedText.bundleIdentifier),
                                 QStringLiteral("doc.text"), QStringLiteral("Text from ") + capturedText.sourceApp,
                                 AttachmentSource::capturedAtText(capturedText.timestamp), m_copyButton));
    column->addWidget(makeDivider(this));

    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setAccessibleName(QStringLiteral("Text"));
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(DesignSystem::bodyFont());
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->document()->setDocumentMargin(textMargin);
    // The view is read-only, so Tab moves focus instead; that is how the keyboard reaches the copy
    // button from the text.
    m_textView->setTabChangesFocus(true);
    m_textView->setPlainText(capturedText.text);
    column->addWidget(m_textView, 1);
    // The popover opens on the text, which a screen reader reads; Tab goes on to the copy button. A ring
    // shows that the text has the keyboard.
    FocusRing::install(m_textView);
    m_textView->setFocus(Qt::PopupFocusReason);

    m_copyButtonTimer.setSingleShot(true);
    m_copyButtonTimer.setInterval(DesignSystem::milliseconds(DesignSystem::Duration::notification));
    connect(&m_copyButtonTimer, &QTimer::timeout, this, [this] { setCopiedToClipboard(false); });
    // This sets the first icon and accessible name. m_copiedToClipboard is already false, so no
    // signal is emitted.
    setCopiedToClipboard(false);
    // fitHeight must come last: the chrome it measures is the layout's size hint with the header,
    // divider and text view all added.
    fitHeight();
}

void TextPreviewPopover::copyText()
{
    Clipboard::copyText(m_capturedText.text);
    setCopiedToClipboard(true);
    // Restarting the timer on each copy keeps the check mark for the full interval after the
    // latest click.
    m_copyButtonTimer.start();
}

void TextPreviewPopover::setCopiedToClipboard(bool copied)
{
    // changed is computed before the store, so a repeated copy while the mark shows sets the icon
    // again but does not emit.
    const bool changed = copied != m_copiedToClipboard;
    m_copiedToClipboard = copied;
    const QColor color = copied ? DesignSystem::Colors::confirmation.resolve() : DesignSystem::Colors::primary.resolve();
    const QString symbol = copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    // The symbol is rendered at this widget's device pixel ratio.
    m_copyButton->setIcon(QIcon(SystemImage::pixmap(symbol, copySymbolSize, color, devicePixelRatioF())));
    m_copyButton->setAccessibleName(copied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Copy text"));
    if (changed)
        Q_EMIT copiedToClipboardChanged(copied);
}

void TextPreviewPopover::fitHeight()
{
    // For example, 400 - 2 × 16 - 2 × 4 = 360 pixels of wrap width.
    const int textWidth = width - 2 * padding - 2 * textMargin;
    const QString measured = m_capturedText.text.left(measuredLength);
    // Only the height of the result is used. Any text taller than maxHeight is clamped away in the
    // last step, so only the first measuredLength characters are measured.
    const QRect bounds = m_textView->fontMetrics().boundingRect(QRect(0, 0, textWidth, maxHeight * 4),
                                                                 Qt::TextWordWrap | Qt::TextWrapAnywhere, measured);
    // The document margin is added above and below, plus 2 pixels of slack.
    const int textHeight = bounds.height() + 2 * textMargin + 2;
    // Chrome is everything except the text view: the paddings, the header, the divider and the
    // spacing, taken from the size hints.
    const int chrome = layout()->sizeHint().height() - m_textView->sizeHint().height();
    // For example, with 60 pixels of chrome and three 17-pixel lines, 60 + 51 + 10 = 121, which is
    // raised to 200. A long text stops at 400 and scrolls inside the view.
    setFixedHeight(qBound(minHeight, chrome + textHeight, maxHeight));
}
