#pragma once

#include <QWidget>

class AppState;
class SettingsView;
class Updater;

// The settings window ("Kivo Settings"), hosting the settings view.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Kivo Settings");

    SettingsWindow(AppState &appState, Updater *updater, QWidget *parent = nullptr);

    SettingsView *settingsView() const { return m_view; }

private:
    SettingsView *m_view;
};
