#pragma once

#include <QToolButton>

// The copy button of a code block's top bar: a copy symbol, or a green check mark with a faint
// green circle behind it while the copy is being confirmed. Fully transparent unless shown.
class CodeCopyButton : public QToolButton {
    Q_OBJECT
public:
    explicit CodeCopyButton(QWidget *parent = nullptr);

    void setShowCopied(bool copied);
    bool showCopied() const { return m_showCopied; }
    void setShown(bool shown);
    bool isHovered() const { return m_hovered; }
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateLabels();

    bool m_showCopied = false;
    bool m_shown = false;
    bool m_hovered = false;
    bool m_dark = false;
};
