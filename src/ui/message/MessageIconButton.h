#pragma once

#include "ui/design/DesignColor.h"

#include <QAbstractButton>

#include <optional>

class PointingHandHover;

// A small icon button (16 × 16 unless resized): a symbol, by default at size 10 and opacity 0.7, in
// one colour at rest and one while the pointer is over it, with the pointing-hand cursor. As a
// placeholder it keeps its place and shows nothing; disabled, it is drawn faint. Tab reaches it (not
// as a placeholder): while it has the keyboard it shows in full, with a focus ring, however hidden.
class MessageIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 16;

    explicit MessageIconButton(QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setSymbolSize(qreal size);
    void setSymbolOpacity(qreal opacity);
    void setColors(const DesignColor &rest, const DesignColor &hovered);
    // The colour the symbol is drawn in now.
    DesignColor currentColor() const;
    // Tool tip and accessibility label; the label is the tool tip unless given.
    void setLabel(const QString &toolTip, const QString &accessibleName = {});
    // A circle behind the symbol, or none.
    void setBackdrop(const std::optional<DesignColor> &backdrop);
    void setPlaceholder(bool placeholder);
    bool isPlaceholder() const { return m_placeholder; }
    // 0 hides the button (it keeps its place), 1 shows it.
    void setReveal(qreal reveal);
    qreal reveal() const { return m_reveal; }
    bool isHovered() const;

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_symbol;
    qreal m_symbolSize = 10;
    qreal m_symbolOpacity = 0.7;
    DesignColor m_rest;
    DesignColor m_hovered;
    std::optional<DesignColor> m_backdrop;
    QString m_toolTip;
    QString m_accessibleName;
    bool m_placeholder = false;
    qreal m_reveal = 0;
    PointingHandHover *m_hover;
};
