#pragma once

#include <QFrame>
#include <QPointer>

// A small window anchored to a control that shows more about it (an attachment's preview, a persona's
// prompt). A pop-up: a click outside it or Escape closes it, and it is deleted when closed; a click on its
// anchor only closes it, so that clicking the anchor toggles it.
//
// While open it has the keyboard, on the control a subclass gave it (its text, say) or else on its first
// control, and Return or Enter presses the button that has it; closed, it gives the keyboard back to
// where it was: the anchor, when the keyboard opened it there. Screen readers find it as a dialog named
// after what it shows (its accessible name), the last child of its anchor while open (the anchor's
// interface is a PopoverAnchorAccessible), with its texts and controls inside; the anchor tells them
// it is expanded while the popover is open.
class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget *anchor);

    QWidget *anchor() const { return m_anchor; }
    // The popover open on anchor, or null.
    static Popover *openOn(const QWidget *anchor);

    void setVisible(bool visible) override;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void takeKeyboard();
    void tellAnchorExpanded();

    QPointer<QWidget> m_anchor;
};
