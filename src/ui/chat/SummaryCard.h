#pragma once

#include <QWidget>

class ElidedLabel;
class HoverFade;
class QHBoxLayout;
class QVBoxLayout;

// The look and behaviour shared by the provider and persona cards: a rounded card whose fill follows
// the frosted-glass setting (read when built and on "OpacitySettingsChanged") and the appearance, a border
// that grows stronger under the pointer, the pointing-hand cursor, and clicked() on a left click released inside the card.
class SummaryCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 12;
    static constexpr int padding = 12;
    static constexpr int labelWidth = 60;

    explicit SummaryCard(QWidget *parent = nullptr);

    bool isHovered() const;
    bool disableFrostedGlass() const { return m_disableFrostedGlass; }
    // What is painted now.
    QColor fillColor() const;
    QColor borderColor() const;

Q_SIGNALS:
    void clicked();

protected:
    // The content column, inside the padding.
    QVBoxLayout *contentLayout() const { return m_content; }
    // Adds a row "label  value" that fills the card's width; its layout takes trailing items.
    QWidget *addRow(const QString &label, ElidedLabel *&value);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HoverFade *m_hover;
    QVBoxLayout *m_content;
    bool m_disableFrostedGlass = false;
    // Whether a compositor ran when the card was made or its settings last changed (asked of the X
    // server, so not at every paint).
    bool m_translucent = false;
    bool m_pressed = false;
};
