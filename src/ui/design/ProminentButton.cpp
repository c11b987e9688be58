#include "ui/design/ProminentButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"

#include <QPainter>

namespace {
constexpr int horizontalPadding = 16;
constexpr int buttonHeight = 30;
}

ProminentButton::ProminentButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setFont(DesignSystem::systemFont(13, QFont::DemiBold));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProminentButton::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * horizontalPadding, buttonHeight);
}

QSize ProminentButton::minimumSizeHint() const
{
    return sizeHint();
}

bool ProminentButton::focusNextPrevChild(bool next)
{
    // Asked by Qt as the button is disabled with the keyboard on it: it stays, instead of going on to a
    // control the next key would press.
    if (!isEnabled() && hasFocus())
        return true;
    return QPushButton::focusNextPrevChild(next);
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = DesignSystem::Colors::accent.resolve();
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    else if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(110);
    const QPainterPath path =
        MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::base)).path(QRectF(rect()));
    painter.fillPath(path, fill);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // A ring in the text's colour inside the edge: an accent ring would not show on the accent fill.
        painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1.5));
        painter.drawPath(MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::base) - 2)
                             .path(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5)));
    }
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
