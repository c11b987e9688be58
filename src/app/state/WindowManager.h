#pragma once

#include "app/state/WindowPositioningService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

class AppState;
class QWindow;
class UserDefaults;

// Finds, styles and shows the main window (the window titled "Kivo"). Closing the main window hides
// the application instead; the window settings map to window-manager states.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static inline const QString mainWindowTitle = QStringLiteral("Kivo");
    static constexpr QSize minimumWindowSize{300, 480};
    // How long the main window must stay inactive before it counts as left: a window manager can take the
    // focus away and hand it straight back (its focus falling back after it unmapped another window).
    static constexpr int resignGraceMilliseconds = 150;
    // Names of the window buttons in the main window's title strip.
    static inline const QStringList windowButtonNames{QStringLiteral("closeButton"), QStringLiteral("minimizeButton"),
                                                      QStringLiteral("zoomButton")};

    explicit WindowManager(QObject *parent = nullptr);
    WindowManager(UserDefaults &defaults, QObject *parent = nullptr);
    ~WindowManager() override;

    void setAppState(AppState *appState);
    QWidget *mainWindow() const { return m_mainWindow; }
    // Test seam: the snapping animation, for tests that watch it.
    WindowPositioningService *windowPositioningService() { return &m_positioning; }

    QWidget *findMainWindow() const;
    // Hides the application when it is in front with the main window shown; shows it otherwise.
    void toggleWindow();
    // Whether one of the application's windows is the active one.
    bool isApplicationActive() const;
    // Shows the application's hidden windows and brings the window forward, un-minimised and active.
    void bringForward(QWidget *window);
    // Shows one window un-minimised, raised and active.
    void showAndActivate(QWidget *window);
    // After a text capture or a screenshot: the main window comes forward, shown and active, unless the
    // user minimised it, in which case it stays minimised.
    void bringForwardAfterCapture();
    // Hides every window of the application.
    void hideApplication();
    // The snap hot keys: moves the main window to an edge of its screen's work area.
    void snapMainWindow(WindowPositioningService::WindowPosition position);
    // No taskbar or pager entry for any window of the application.
    void setTaskbarEntriesHidden(bool hidden);

    void applyWindowAppearance(QWidget *window);
    void updateWindowButtons(QWidget *window);

    // The screen's area without panels: the visible frame that snapping keeps to.
    static QRect visibleFrame(const QWidget *window);
    // The main window's minimum size on the screen the window is on: never more than the screen has room
    // for (a large scale factor leaves little), so that the window and its message input stay on screen.
    static QSize minimumSizeOn(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupWindowObservers();
    // Notes widget as a candidate main window if it has the main window's title.
    void noteTitledWindow(QWidget *widget);
    bool handleWidgetEvent(QWidget *widget, QEvent *event);
    void handleWindowExposed(QWindow *window);
    void windowDidBecomeMain(QWidget *window);
    void windowDidResignMain(QWidget *window);
    void windowDidMiniaturize(QWidget *window);
    void handleWindowSettingsChanged();
    bool windowShouldClose(QWidget *window);
    void applyWindowLevel(QWidget *window);
    void applyPlatformStates(QWidget *window);
    void requestActivation(QWidget *window, bool mapped);
    void resetSelector();

    UserDefaults &m_defaults;
    QPointer<QWidget> m_mainWindow;
    // Widgets seen with the main window's title (a title set, a window shown), for findMainWindow() before
    // a main window was active.
    QList<QPointer<QWidget>> m_titledWindows;
    WindowPositioningService m_positioning;
    QPointer<AppState> m_appState;
    bool m_taskbarEntriesHidden = false;
    QList<QPointer<QWidget>> m_hiddenWindows;
    QList<QPointer<QWindow>> m_pendingActivation;
    QList<QPointer<QWindow>> m_pendingStates;
};
