/*
 * Draws one selector tab as a checkable button whose checked state means selected. It shows a
 * rounded fill and outline in accent tints while selected, gray tints while hovered, and nothing
 * otherwise. Clicking emits clicked without toggling the check state, which leaves selection to
 * the caller of setSelected().
 */
#include "ui/selector/SelectorTabButton.h"

#include "ui/design/DesignSystem.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr qreal cornerRadius = 8;

QFont titleFont(bool selected)
{
    return DesignSystem::systemFont(13, selected ? QFont::DemiBold : QFont::Medium);
}

}

SelectorTabButton::SelectorTabButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    // Makes the widget repaint as the pointer enters and leaves, so the hover fill appears and
    // disappears.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SelectorTabButton::nextCheckState()
{
    // The selector decides which tab is selected.
}

QSize SelectorTabButton::sizeHint() const
{
    // Measured with the heavier selected font, so the width fits either weight and does not jump
    // when the selection changes.
    const QFontMetrics metrics(titleFont(true));
    return QSize(metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding);
}

QSize SelectorTabButton::minimumSizeHint() const
{
    // The minimum equals the hint, so layouts never squeeze the title.
    return sizeHint();
}

void SelectorTabButton::paintEvent(QPaintEvent *)
{
    using namespace DesignSystem;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool selected = isSelected();
    const bool hovered = underMouse();
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    QColor textColor = Colors::secondary.resolve(pal);
    if (selected) {
        fill = Colors::accent.opacity(0.1).resolve(pal);
        outline = Colors::accent.opacity(0.5).resolve(pal);
        textColor = Colors::accent.resolve(pal);
    } else if (hovered) {
        fill = Colors::gray.opacity(0.1 * 0.7).resolve(pal);
        outline = Colors::gray.opacity(0.2 * 0.5).resolve(pal);
        textColor = Colors::primary.resolve(pal);
    }
    // The 1-pixel inset keeps the 2-pixel pen, which is centred on the path, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(outline, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.setFont(titleFont(selected));
    painter.setPen(textColor);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
