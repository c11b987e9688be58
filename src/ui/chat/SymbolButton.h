#pragma once

#include <QAbstractButton>

class HoverFade;

// A borderless button that is only a symbol: secondary colour, primary under the pointer (faded over the
// hover duration), with the pointing-hand cursor. The whole rectangle is the hit area.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, int symbolSize, const QString &toolTip, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    bool isHovered() const;
    QColor symbolColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_symbolSize;
    HoverFade *m_hover;
};
