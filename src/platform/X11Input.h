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
        // _NET_WM_PID, kept only when WM_CLIENT_MACHINE names this machine: a process number of
        // another machine (a client over ssh -X) would name one of ours.
        std::optional<qint64> pid;
        QString instanceName;           // WM_CLASS, first part
        QString className;              // WM_CLASS, second part
        // The X client (connection) that made the window: every window one connection makes has it.
        quint32 client = 0;
    };
    struct SelectionOwner {
        quint32 window = 0;
        quint32 client = 0;
        std::optional<qint64> pid;
    };

    // Null without an X11 display.
    static std::unique_ptr<X11Input> connect(const QByteArray &displayName = {});
    // True when DISPLAY names an X server and the application (if it shows windows) runs on X11
    // too; under Wayland, grabs and synthetic keys would reach only XWayland's windows.
    static bool sessionIsX11();
    ~X11Input();

    std::optional<ActiveWindow> activeWindow();
    // The window that owns the PRIMARY selection, its X client, and its process: the owner's
    // _NET_WM_PID, or that of the top-level window it lies in (on this machine, as for activeWindow()).
    // Nothing without an owner.
    std::optional<SelectionOwner> primarySelectionOwner();
    // The X client that made a window: its resource-id base.
    quint32 clientOf(quint32 window) const;
    // True while Shift, Control, Alt or Super is down.
    bool modifiersHeld();
    // Presses and releases Ctrl+C through XTest; false when the keyboard has no key for either.
    bool sendCopyKeystroke();

    // Whether a window's class is one of a known terminal emulator (where Ctrl+C interrupts the
    // running job). A second signal beside what its process holds (PseudoTerminal).
    static bool isTerminal(const ActiveWindow &window);
    // Whether a WM_CLIENT_MACHINE value names this machine.
    static bool isThisMachine(const QString &clientMachine);

private:
    struct Connection;
    explicit X11Input(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> d;
};
