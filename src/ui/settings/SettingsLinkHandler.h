#pragma once

#include <QObject>

class AppState;

// Lives with the main window and turns each "OpenSettings" notification into settingsRequested(), after
// choosing the tab named by the notification's "tab" entry when it carries one.
class SettingsLinkHandler : public QObject {
    Q_OBJECT
public:
    explicit SettingsLinkHandler(AppState &appState, QObject *parent = nullptr);

Q_SIGNALS:
    // The settings window should open (on the desired tab, already set).
    void settingsRequested();

private:
    AppState &m_appState;
};
