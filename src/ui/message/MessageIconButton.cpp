/*
 * Paints an icon button by hand. Each setter stores a value and calls update(), and paintEvent
 * draws from those values in layers: focus ring, backdrop circle, then the symbol.
 * PointingHandHover tracks the pointer, and its change signal triggers a repaint because the
 * symbol colour depends on hover. Placeholder mode hides the tool tip and accessible name but
 * keeps them in fields, so leaving that mode restores them. It also turns off the button, focus
 * and hover.
 */
#include "ui/message/MessageIconButton.h"

#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

MessageIconButton::MessageIconButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_rest(DesignColor::Token::secondary)
    , m_hovered(DesignColor::Token::primary)
    , m_hover(PointingHandHover::install(this))
{
    resize(side, side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // The repaint is needed because currentColor() switches between the rest and hovered colours
    // on this state.
    connect(m_hover, &PointingHandHover::hoveredChanged, this, [this] { update(); });
}

void MessageIconButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void MessageIconButton::setSymbolSize(qreal size)
{
    m_symbolSize = size;
    update();
}

void MessageIconButton::setSymbolOpacity(qreal opacity)
{
    m_symbolOpacity = opacity;
    update();
}

void MessageIconButton::setColors(const DesignColor &rest, const DesignColor &hovered)
{
    m_rest = rest;
    m_hovered = hovered;
    update();
}

DesignColor MessageIconButton::currentColor() const
{
    return isHovered() ? m_hovered : m_rest;
}

bool MessageIconButton::isHovered() const
{
    return m_hover->isHovered();
}

void MessageIconButton::setLabel(const QString &toolTip, const QString &accessibleName)
{
    m_toolTip = toolTip;
    // The accessible name falls back to the tool tip. Both are stored even while this is a
    // placeholder, so setPlaceholder(false) can put them back.
    m_accessibleName = accessibleName.isEmpty() ? toolTip : accessibleName;
    // A placeholder keeps an empty tool tip and name, so new labels only wait in the fields.
    if (!m_placeholder) {
        setToolTip(m_toolTip);
        setAccessibleName(m_accessibleName);
    }
}

void MessageIconButton::setBackdrop(const std::optional<DesignColor> &backdrop)
{
    m_backdrop = backdrop;
    update();
}

void MessageIconButton::setPlaceholder(bool placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    setEnabled(!placeholder);
    setFocusPolicy(placeholder ? Qt::NoFocus : Qt::TabFocus);
    // Hover is switched off too, so a placeholder neither changes the cursor nor repaints on
    // hover.
    m_hover->setEnabled(!placeholder);
    setToolTip(placeholder ? QString() : m_toolTip);
    setAccessibleName(placeholder ? QString() : m_accessibleName);
    update();
}

void MessageIconButton::setReveal(qreal reveal)
{
    // A reveal equal to the current one, as a repeated animation step would give, costs no
    // repaint.
    if (qFuzzyCompare(reveal, m_reveal))
        return;
    m_reveal = reveal;
    update();
}

void MessageIconButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void MessageIconButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void MessageIconButton::paintEvent(QPaintEvent *)
{
    // Keyboard focus forces a full reveal, so a button hidden at reveal 0 still shows while tabbed
    // to.
    const qreal reveal = hasFocus() ? 1.0 : m_reveal;
    if (m_placeholder || reveal <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        p.setPen(QPen(DesignColor(DesignColor::Token::accent).opacity(0.6).resolve(palette()), 1.5));
        p.setBrush(Qt::NoBrush);
        // The 0.75 inset is half of the 1.5 pen, which keeps the whole ring stroke inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    // The focus ring is drawn before the opacity is set, so it stays at full strength whatever the
    // reveal.
    p.setOpacity(reveal);
    const QRectF r(rect());
    if (m_backdrop) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_backdrop->resolve(palette()));
        p.drawEllipse(r);
    }
    // The opacities multiply. For example, reveal 0.5 with the default symbol opacity 0.7 gives
    // 0.35 when enabled and about 0.12 when disabled (0.35 × 0.35).
    p.setOpacity(reveal * m_symbolOpacity * (isEnabled() ? 1.0 : 0.35));
    SystemImage::paint(p, r, m_symbol, m_symbolSize, currentColor().resolve(palette()));
}
