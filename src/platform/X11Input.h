#pragma once

#include "platform/CopyKeystroke.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The X11 side of selected-text capture over a connection of its own: what the active window is and
// which process made it, whether the user still holds modifier keys, and a synthetic Ctrl+C through
// XTest, sent only while the window it was meant for is still the one in front.
class X11Input {
public:
    struct ActiveWindow {
        quint32 window = 0;
        // The process of the X client that made the window, as the X server knows it (its
        // X-Resource extension), and only when the window is of this machine (WM_CLIENT_MACHINE)
        // and the server's process numbers are this process's (no other PID namespace between).
        std::optional<qint64> pid;
        // _NET_WM_PID, the number the window gives itself, kept only when WM_CLIENT_MACHINE names
        // this machine: a process number of another machine (a client over ssh -X) would name one of
        // ours. A window in another PID namespace, or one that lies, names another process than pid.
        std::optional<qint64> claimedPid;
        QString instanceName;           // WM_CLASS, first part
        QString className;              // WM_CLASS, second part
        // The X client (connection) that made the window: every window one connection makes has it.
        quint32 client = 0;

        // The process is known, and the window's own property names the same one.
        bool processConfirmed() const { return pid && claimedPid == pid; }
    };
    struct SelectionOwner {
        quint32 window = 0;
        quint32 client = 0;
        // The process of the owner's X client, as the X server knows it.
        std::optional<qint64> pid;
    };

    // Null without an X11 display.
    static std::unique_ptr<X11Input> connect(const QByteArray &displayName = {});
    // True when DISPLAY names an X server and the application (if it shows windows) runs on X11
    // too; under Wayland, grabs and synthetic keys would reach only XWayland's windows.
    static bool sessionIsX11();
    ~X11Input();

    std::optional<ActiveWindow> activeWindow();
    // The window that owns the PRIMARY selection, its X client, and that client's process. Nothing
    // without an owner.
    std::optional<SelectionOwner> primarySelectionOwner();
    // The same for the CLIPBOARD selection.
    std::optional<SelectionOwner> clipboardOwner();
    // The X client that made a window: its resource-id base.
    quint32 clientOf(quint32 window) const;
    // The process of the X client that made a resource (a window), as the X server knows it; nothing
    // when the server does not know it (a client over the network, no X-Resource extension) or its
    // process numbers are not this process's.
    std::optional<qint64> processOf(quint32 resource);
    // True while Shift, Control, Alt or Super is down.
    bool modifiersHeld();
    // Presses and releases Ctrl+C through XTest, only while expected is still the active window, made
    // by the same process (confirmed by its property), with the keyboard focus in it. The check and the
    // keystroke are one step for the X server (it serves no other client meanwhile), so no window
    // that comes to the front at that moment receives the keystroke.
    CopyKeystroke sendCopyKeystroke(const ActiveWindow &expected);

    // Whether a window's class is one of a known terminal emulator (where Ctrl+C interrupts the
    // running job). A second signal beside what its process holds (PseudoTerminal).
    static bool isTerminal(const ActiveWindow &window);
    // Whether a window's class is one of a program that forwards the keys it receives to another
    // machine: terminals whose sessions are remote (PuTTY's SSH, telnet and serial consoles, which hold
    // no local pseudo-terminal), remote desktop and virtual machine viewers.
    static bool forwardsKeys(const ActiveWindow &window);
    // Whether a WM_CLIENT_MACHINE value names this machine.
    static bool isThisMachine(const QString &clientMachine);

private:
    struct Connection;
    std::optional<SelectionOwner> selectionOwner(quint32 selection);
    explicit X11Input(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> d;
};
