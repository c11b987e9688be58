#pragma once

#include "app/state/SelectorMode.h"

#include <QWidget>

class SelectorTabButton;

// The selector's row of tabs, "Models" then "Personas", sharing the width. A click on the tab that is not
// shown reports it; the selector switches and then sets the shown tab here. Screen readers see a page tab
// list whose selected page tab is the one shown.
class SelectorTabControl : public QWidget {
    Q_OBJECT
public:
    explicit SelectorTabControl(QWidget *parent = nullptr);

    SelectorMode mode() const { return m_mode; }
    void setMode(SelectorMode mode);
    SelectorTabButton *button(SelectorMode mode) const;

Q_SIGNALS:
    // A click on the other tab: the shown tab, then the clicked one.
    void modeChanged(SelectorMode from, SelectorMode to);

private:
    SelectorMode m_mode = SelectorMode::Models;
    QList<SelectorTabButton *> m_buttons;
};
