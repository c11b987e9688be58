/*
 * A 16-pixel tool button for copying a code block that paints its own symbol: a copy glyph, or a
 * check on a faint round fill after setShowCopied(true). It paints nothing while neither shown nor
 * showing the check, so its owner can leave it in place and reveal it with setShown. Colours come
 * from MessageColors by m_dark, which the owner sets.
 */
#include "ui/message/CodeCopyButton.h"

#include "ui/message/MessageColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Front sheet: a rounded rect toward the upper right, 62% of the width tall; back sheet: an open
// path down the left and along the bottom. All points are fractions of r, so the glyph scales with
// it.
void drawCopySymbol(QPainter &p, const QRectF &r, const QColor &color)
{
    p.setPen(QPen(color, 1.1));
    p.setBrush(Qt::NoBrush);
    const qreal s = r.width() * 0.62;
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.08, s * 0.85, s), 1.5, 1.5);
    QPainterPath back;
    back.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.25);
    back.lineTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.25);
    back.lineTo(r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.08);
    back.lineTo(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.08);
    back.lineTo(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.2);
    p.drawPath(back);
}

// A two-stroke check through fixed fractions of r, with round caps and joins.
void drawCheckSymbol(QPainter &p, const QRectF &r, const QColor &color)
{
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath check;
    check.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.55);
    check.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
    check.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.25);
    p.drawPath(check);
}

} // namespace

CodeCopyButton::CodeCopyButton(QWidget *parent)
    : QToolButton(parent)
{
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    // Reached by pointer only, never by Tab.
    setFocusPolicy(Qt::NoFocus);
    updateLabels();
}

void CodeCopyButton::setShowCopied(bool copied)
{
    m_showCopied = copied;
    // Tool tip and accessible name follow the state, so screen readers hear "Copied to clipboard"
    // while the check shows.
    updateLabels();
    update();
}

void CodeCopyButton::setShown(bool shown)
{
    m_shown = shown;
    update();
}

void CodeCopyButton::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void CodeCopyButton::updateLabels()
{
    const QString label = m_showCopied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Copy code");
    setToolTip(label);
    setAccessibleName(label);
}

void CodeCopyButton::paintEvent(QPaintEvent *)
{
    // The check still paints when not shown, so the confirmation stays visible after the pointer
    // leaves.
    if (!m_shown && !m_showCopied)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_showCopied) {
        p.setPen(Qt::NoPen);
        p.setBrush(MessageColors::faded(MessageColors::confirmation(m_dark), 0.1));
        p.drawEllipse(r);
    }
    // Confirmation takes priority over hover, hover over rest.
    const QColor color = m_showCopied ? MessageColors::confirmation(m_dark)
                         : m_hovered  ? MessageColors::primary(m_dark)
                                      : MessageColors::secondary(m_dark);
    // Set after the circle, so only the symbol is faded.
    p.setOpacity(0.7);
    // Three pixels in from the half-pixel inset: on the 16-pixel button the symbol is 9 by 9.
    const QRectF symbol = r.adjusted(3, 3, -3, -3);
    if (m_showCopied)
        drawCheckSymbol(p, symbol, color);
    else
        drawCopySymbol(p, symbol, color);
}

void CodeCopyButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QToolButton::enterEvent(event);
}

void CodeCopyButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QToolButton::leaveEvent(event);
}
