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
    // Between 380 and 450 wide, and never narrower than the tabs need.
    const int minimumWidth = qBound(380, m_view->minimumSizeHint().width(), 450);
    setMinimumSize(minimumWidth, 450);
    setMaximumSize(450, 500);
    resize(qMax(400, minimumWidth), 500);
}
