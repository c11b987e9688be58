/*
 * Wraps IconButton so that a placeholder keeps its place but paints nothing, takes no focus or
 * hover, and carries no tool tip or accessible name. The label is kept in fields so that leaving
 * placeholder mode can put it back. The backdrop circle's padding is worked out again on each
 * resize.
 */
#include "ui/design/MessageIconButton.h"

#include <QtMath>

#include <algorithm>

MessageIconButton::MessageIconButton(QWidget *parent)
    : IconButton(QString(), 10, parent)
{
    resize(side, side);
    setSymbolOpacity(0.7);
    setDisabledOpacity(0.35);
    setReveal(0);
}

void MessageIconButton::setLabel(const QString &toolTip, const QString &accessibleName)
{
    m_toolTip = toolTip;
    m_accessibleName = accessibleName.isEmpty() ? toolTip : accessibleName;
    // While a placeholder, the label is only stored; setPlaceholder(false) applies it later.
    if (!m_placeholder)
        IconButton::setLabel(m_toolTip, m_accessibleName);
}

void MessageIconButton::setBackdrop(const std::optional<DesignColor> &backdrop)
{
    setCircleBackground(backdrop.value_or(DesignColor::Token::clear));
    fitBackdrop();
}

// With a 16 × 16 button and a symbol size of 10, the padding is (16 − 10) / 2 = 3; the max with 0
// keeps a button smaller than its symbol from getting negative padding.
void MessageIconButton::fitBackdrop()
{
    // The circle reaches as far around the symbol as the padding does.
    setPadding(std::max(0, (std::min(width(), height()) - qCeil(symbolSize())) / 2));
}

void MessageIconButton::setPlaceholder(bool placeholder)
{
    // Returning early keeps a repeated call from setting the focus, hover and label state again.
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    setEnabled(!placeholder);
    setFocusPolicy(placeholder ? Qt::NoFocus : Qt::TabFocus);
    setHoverEnabled(!placeholder);
    if (placeholder) {
        setToolTip(QString());
        setAccessibleName(QString());
    } else {
        IconButton::setLabel(m_toolTip, m_accessibleName);
    }
    update();
}

void MessageIconButton::paintEvent(QPaintEvent *event)
{
    if (!m_placeholder)
        IconButton::paintEvent(event);
}

void MessageIconButton::resizeEvent(QResizeEvent *event)
{
    IconButton::resizeEvent(event);
    fitBackdrop();
}
