#pragma once

#include <QWidget>

class AppState;
class SettingsView;
class Updater;

// The settings window ("Kivo Settings"), hosting the settings view. Escape and Ctrl+W close it. It keeps
// its size (400 to 450 by 500), cut down to what the screen has room for, frame included, and stays on
// the screen; the pages scroll what does not fit.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Kivo Settings");
    static constexpr int preferredHeight = 500;

    SettingsWindow(AppState &appState, Updater *updater, QWidget *parent = nullptr);

    // Test seam: settingsView(), for tests that click and read it as a user would.
    SettingsView *settingsView() const { return m_view; }

private:
    void fitToScreen();

    SettingsView *m_view;
    QSize m_preferred;
};
