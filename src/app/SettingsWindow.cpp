/*
 * Fills a top-level window edge to edge with a SettingsView, titled from the class's title and
 * held between 380 × 450 and 450 × 500, starting at 400 × 500.
 */
#include "app/SettingsWindow.h"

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
    setMinimumSize(380, 450);
    setMaximumSize(450, 500);
    resize(400, 500);
}
