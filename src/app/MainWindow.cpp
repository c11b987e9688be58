/*
 * Titles the window from AppIdentity and opens it at its 300 × 480 minimum.
 */
#include "app/MainWindow.h"

#include "engine/AppIdentity.h"

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(AppIdentity::displayName);
    setMinimumSize(300, 480);
    resize(300, 480);
}
