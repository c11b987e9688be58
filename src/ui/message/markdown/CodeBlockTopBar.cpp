/*
 * Draws the bar over a code block with rounded top corners, and places its language label and copy
 * button by hand in resizeEvent(). The owner pushes the language, code text and dark flag in
 * through setters; a click on the button calls copy(), which uses the last text given to
 * setCodeText(). Pointer enter and leave show and hide the button.
 */
#include "ui/message/markdown/CodeBlockTopBar.h"

#include "ui/design/Clipboard.h"
#include "ui/design/DesignSystem.h"
#include "ui/message/markdown/CodeCopyButton.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CodeBlockTopBar::CodeBlockTopBar(QWidget *parent)
    : QWidget(parent), m_languageLabel(new QLabel(this)), m_copyButton(new CodeCopyButton(this))
{
    // Example: 16 + 2 × 2 gives a fixed height of 20 pixels, the row with padding above and below.
    setFixedHeight(rowHeight + 2 * padding);
    m_languageLabel->setFont(DesignSystem::systemFont(12));
    m_languageLabel->setTextFormat(Qt::PlainText);
    // Stays hidden until setLanguage() gets a non-empty language.
    m_languageLabel->hide();
    connect(m_copyButton, &CodeCopyButton::clicked, this, &CodeBlockTopBar::copy);
    applyPalette();
}

void CodeBlockTopBar::resizeEvent(QResizeEvent *)
{
    // The language at the leading end, the button at the trailing end, each 8 pixels in.
    const int buttonX = width() - inset - m_copyButton->width();
    m_copyButton->move(buttonX, padding);
    // The label takes the space left of the button less an inset on each side, clamped to zero on
    // a narrow bar.
    m_languageLabel->setGeometry(inset, padding, std::max(buttonX - 2 * inset, 0), rowHeight);
}

void CodeBlockTopBar::setLanguage(const QString &language)
{
    m_language = language;
    m_languageLabel->setText(language);
    m_languageLabel->setVisible(!language.isEmpty());
}

void CodeBlockTopBar::setDark(bool dark)
{
    // Called on every streamed update of the block: only a change is applied.
    if (dark == m_dark)
        return;
    m_dark = dark;
    // update() repaints the background, whose fill depends on m_dark.
    applyPalette();
    update();
}

void CodeBlockTopBar::applyPalette()
{
    QPalette p = m_languageLabel->palette();
    p.setColor(QPalette::WindowText, DesignSystem::Colors::secondary.resolve());
    m_languageLabel->setPalette(p);
}

void CodeBlockTopBar::copy()
{
    Clipboard::copyText(m_codeText);
    m_copyButton->setShowCopied(true);
    // Each click schedules its own reset; an earlier one is not cancelled.
    DesignSystem::after(DesignSystem::Duration::notification, m_copyButton,
                        [button = m_copyButton] { button->setShowCopied(false); });
}

void CodeBlockTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal radius = 5;
    QPainterPath path;
    // The outline runs up the left side, rounds both top corners with quadratic curves of radius
    // 5, and comes down square at the bottom.
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    p.fillPath(path, m_dark ? QColor(0, 0, 0, 77) : QColor(128, 128, 128, 26));
}

void CodeBlockTopBar::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_copyButton->setShown(true);
    QWidget::enterEvent(event);
}

void CodeBlockTopBar::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_copyButton->setShown(false);
    QWidget::leaveEvent(event);
}
