#include "app/shell/SettingsWindow.h"

#include "ui/settings/SettingsView.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(AppState &appState, Updater *updater, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_view(new SettingsView(appState, updater, this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // 400 wide unless the tabs need more (up to 450), 500 high, and kept at that size: a window the user can
    // resize gets a resize handle along its bottom edge from some window managers (openbox), which looks
    // like a widget cut off there.
    const int width = qBound(400, m_view->minimumSizeHint().width(), 450);
    setFixedSize(width, 500);
}
