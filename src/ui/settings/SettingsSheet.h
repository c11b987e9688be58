#pragma once

#include <QDialog>

class QScrollArea;
class SheetHeaderView;

// A settings sheet: a window-modal dialog with the sheet header on top, a scrolling form, and the row of
// its actions under the form, always in view. Escape and the header's close button reject it.
//
// It is never larger than its screen leaves room for, frame included, whatever the scale and the size of
// the text: it opens at its preferred size (a sheet that follows its form as tall as the form asks for),
// cut down to the screen, and grows with its form up to the screen. The window manager may resize it
// between its minimum (the header, the actions and a little of the form, or the least size it asks for, but
// no more than the screen) and the screen; what does not fit scrolls.
//
// The keyboard stays where the user works: Tab and Shift+Tab follow the form as it reads, and a control
// that is hidden while it has the keyboard hands it to the nearest control that stays. Nothing the user
// did not ask for puts it on the header's Close button.
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    SheetHeaderView *header() const { return m_header; }
    // The scrolling part: the form.
    QScrollArea *scrollArea() const { return m_scrollArea; }

    void setVisible(bool visible) override;

protected:
    SettingsSheet(const QString &title, int contentPadding, const QSize &preferredSize, QWidget *parent);

    // Places the form (it scrolls) gap below the header, and the actions under it.
    void setContent(QWidget *form, QWidget *actions, int gap = 0);
    // The least size the sheet is to have where the screen has room for it (more where the header and the
    // actions need it).
    void setLeastSize(const QSize &size);
    // The sheet takes the height its form asks for (at least its preferred height), as far as its screen
    // has room, and grows as the form does.
    void setFollowsForm(bool follows);

    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Bounds, and the size as far as it must change: within the screen, grown for the form.
    void fitToScreen();
    // The height the header, the whole form at width and the actions ask for.
    int heightForForm(int width) const;
    // The keyboard on hidden, which is going: to the control nearest to where it was, never Close.
    bool handToNearest(QWidget *hidden);

    SheetHeaderView *m_header;
    const QSize m_preferredSize;
    QWidget *m_form = nullptr;
    QWidget *m_actions = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QSize m_leastSize;
    int m_gap = 0;
    bool m_followsForm = false;
    bool m_fitDue = false;
};
