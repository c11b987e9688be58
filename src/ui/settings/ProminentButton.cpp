/*
 * Paints a push button as an accent-filled rounded rectangle with centred text, its size set by
 * its text and one of two fixed heights.
 */
#include "ui/settings/ProminentButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/settings/TextStyle.h"

#include <QPainter>

ProminentButton::ProminentButton(const QString &text, Size size, QWidget *parent)
    : QPushButton(text, parent)
    , m_size(size)
{
    // With neither autoDefault nor default set, Return in a dialog's field never presses this
    // button.
    setAutoDefault(false);
    setDefault(false);
    setFont(TextStyle::weighted(TextStyle::body(), QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize ProminentButton::sizeHint() const
{
    // The width is the text width plus 32, giving 16 on each side; the height is 32 when large and
    // 26 when regular. minimumSizeHint returns the same size, so a layout never squeezes the text.
    const int height = m_size == Size::large ? 32 : 26;
    return QSize(fontMetrics().horizontalAdvance(text()) + 32, height);
}

QSize ProminentButton::minimumSizeHint() const
{
    return sizeHint();
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = DesignSystem::Colors::accent.resolve();
    // Disabled is checked first, so a disabled button keeps the plain fill at 35 % alpha whatever
    // the mouse does; pressed darkens the fill and hovered lightens it.
    if (!isEnabled())
        fill.setAlphaF(0.35);
    else if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(108);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 6, 6);
    // The focus ring is a 2 px half-opacity accent line drawn one pixel further in, with radius 5
    // so it follows the outer corner of 6.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.5).resolve(), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
    QColor text = palette().color(QPalette::HighlightedText);
    if (!isEnabled())
        text.setAlphaF(0.75);
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter, this->text());
}
