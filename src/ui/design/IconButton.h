#pragma once

#include "ui/design/DesignColor.h"

#include <QAbstractButton>

class HoverFade;

// A borderless button drawn as one symbol: in its normal colour, or its hover colour while the pointer
// is over it (with the pointing-hand cursor), switched at once or faded. An optional circle behind the
// symbol; optionally dimmed while pressed; drawn faint while disabled; a focus ring while it has keyboard
// focus unless turned off. It can be shown in part or not at all while keeping its place (the buttons of
// a row that appear on hover); while it has the keyboard it shows in full.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString &symbol, qreal symbolSize, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    qreal symbolSize() const { return m_symbolSize; }
    void setSymbolSize(qreal size);
    void setColors(const DesignColor &normal, const DesignColor &hovered);
    void setSymbolOpacity(qreal opacity);
    // Room around the symbol, on every side.
    void setPadding(int padding);
    void setCircleBackground(const DesignColor &fill);
    // Fades between the two colours over durationMs; 0 switches at once.
    void setHoverFade(int durationMs);
    // The opacity of the whole button while it is held down.
    void setPressedOpacity(qreal opacity);
    void setFocusRing(bool shown);
    // The opacity of the symbol while the button is disabled, on top of its own (0.4 unless set).
    void setDisabledOpacity(qreal opacity);
    // Whether the pointer over the button shows the pointing hand and the hover colour.
    void setHoverEnabled(bool enabled);
    // How much of the button shows, 0 to 1; at 0 nothing is drawn and the button keeps its place.
    void setReveal(qreal reveal);
    qreal reveal() const { return m_reveal; }
    // Tool tip and accessible name; the name is the tool tip unless given.
    void setLabel(const QString &toolTip, const QString &accessibleName = {});

    bool isHovered() const;
    // The colour the symbol is drawn in now (opacity applied).
    QColor currentColor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_symbolSize;
    DesignColor m_normal;
    DesignColor m_hovered;
    qreal m_opacity = 1.0;
    int m_padding = 0;
    DesignColor m_circle = DesignColor::Token::clear;
    qreal m_pressedOpacity = 1.0;
    bool m_focusRing = true;
    qreal m_disabledOpacity = 0.4;
    qreal m_reveal = 1.0;
    HoverFade *m_hover;
};
