#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The X11 side of selected-text capture over a connection of its own: what the active window is,
// whether the user still holds modifier keys, and a synthetic Ctrl+C through XTest.
class X11Input {
public:
    struct ActiveWindow {
        quint32 window = 0;
        std::optional<qint64> pid;      // _NET_WM_PID
        QString instanceName;           // WM_CLASS, first part
        QString className;              // WM_CLASS, second part
    };

    // Null without an X11 display.
    static std::unique_ptr<X11Input> connect(const QByteArray &displayName = {});
    // True when DISPLAY names an X server and the application (if it shows windows) runs on X11
    // too; under Wayland, grabs and synthetic keys would reach only XWayland's windows.
    static bool sessionIsX11();
    ~X11Input();

    std::optional<ActiveWindow> activeWindow();
    // True while Shift, Control, Alt or Super is down.
    bool modifiersHeld();
    // Presses and releases Ctrl+C through XTest; false when the keyboard has no key for either.
    bool sendCopyKeystroke();

    // Whether a window belongs to a terminal emulator (where Ctrl+C interrupts the running job).
    static bool isTerminal(const ActiveWindow &window);

private:
    struct Connection;
    explicit X11Input(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> d;
};
