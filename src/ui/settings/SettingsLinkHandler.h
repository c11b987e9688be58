#pragma once

#include <QObject>

#include <functional>

class AppState;

// Lives with the main window and turns each "OpenSettings" notification into opening the settings
// window, on the tab named by the notification's "tab" entry when it carries one.
class SettingsLinkHandler : public QObject {
    Q_OBJECT
public:
    SettingsLinkHandler(AppState &appState, std::function<void()> openSettings, QObject *parent = nullptr);

private:
    AppState &m_appState;
    std::function<void()> m_openSettings;
};
