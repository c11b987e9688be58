#pragma once

#include <QMenu>

// The tray icon's menu. Its items show their keys after a tab ("Quit\tCtrl+Q") without binding
// them as shortcuts (the main window owns those); the keys work while the menu is open.
class StatusMenu : public QMenu {
    Q_OBJECT
public:
    explicit StatusMenu(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
