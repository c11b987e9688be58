#pragma once

#include <QWidget>

class AppCommands;
class AppState;
class ContentView;
class QToolButton;

// The chat window, titled "Kivo": frameless, with a slim title strip that carries the window
// buttons and the menu button with the application's commands. Dragging its background moves it,
// dragging its edges resizes it; a press on a control never moves it. The buttons of the strip never
// take the keyboard focus.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int resizeMargin = 5;

    MainWindow(AppState &appState, AppCommands &commands, QWidget *parent = nullptr);

    QToolButton *menuButton() const { return m_menuButton; }
    // Shows the menu button's menu under it (F10).
    void popUpMenu();
    // Does ahead what the first opening of its views would do for the first time (see
    // SelectorOverlay::prepare); for a moment when the application is idle.
    void prepareFirstOpenings();

Q_SIGNALS:
    // Once, when the window's first frame has been drawn and handed to the display.
    void firstFramePresented();
    // An "OpenSettings" notification asked for the settings window.
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QWidget *makeTitleStrip(AppCommands &commands);
    Qt::Edges edgesAt(const QPoint &position) const;
    // Whether the point lies on a control (a button, anything with the pointing hand), not the background.
    bool isOnControl(const QPoint &position) const;
    void toggleZoom();

    QToolButton *m_menuButton = nullptr;
    ContentView *m_content = nullptr;
    bool m_firstFramePainted = false;
};
