#pragma once

#include "platform/CopyKeystroke.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// What a text capture needs of the desktop: who is in front, the ways to read their selection, and
// whether a copy keystroke may be sent to them. X11TextCaptureDesktop is the desktop Kivo runs on.
class TextCaptureDesktop {
public:
    struct FrontApp {
        std::optional<QString> name;
        std::optional<QString> bundleIdentifier;
        // The process of the front window, as the X server knows it (on this machine); nothing when
        // unknown.
        std::optional<qint64> pid;
        // The window's class is that of a known terminal emulator.
        bool terminal = false;
        // The X client (connection) that made the front window; nothing when unknown.
        std::optional<quint32> client;
        // The front window.
        quint32 window = 0;
        // The window's own _NET_WM_PID names pid too; a window in another PID namespace, or one that
        // lies, names another process.
        bool processConfirmed = false;
        // The window's class is that of a program that forwards keys to another machine (a remote
        // terminal, a remote desktop or virtual machine viewer).
        bool forwardsKeys = false;
    };

    // The window that owns a selection (PRIMARY, CLIPBOARD): its X client and its process, where known.
    struct SelectionOwner {
        std::optional<quint32> client;
        std::optional<qint64> pid;
        quint32 window = 0;
    };

    virtual ~TextCaptureDesktop() = default;

    // Asks whether the accessibility bus is enabled; answer runs later, in context's thread, unless
    // context is gone by then.
    virtual void checkTrusted(QObject *context, std::function<void(bool)> answer) = 0;
    // Whether a program that opens the desktop's accessibility settings is installed.
    virtual bool canOpenAccessibilitySettings() = 0;
    virtual void openAccessibilitySettings() = 0;
    virtual std::optional<FrontApp> frontApplication() = 0;
    // The selected text of the focused accessible object of process pid.
    virtual QFuture<std::optional<QString>> readAccessibleSelection(qint64 pid) = 0;
    // Who owns the PRIMARY selection; nothing when nobody does.
    virtual std::optional<SelectionOwner> primarySelectionOwner() = 0;
    virtual std::optional<QString> readPrimarySelection() = 0;
    // Who owns the clipboard now; nothing when nobody does (or the desktop cannot tell).
    virtual std::optional<SelectionOwner> clipboardOwner() = 0;
    // Whether process pid (or one it started) holds a pseudo-terminal master; nothing when its
    // process cannot be read.
    virtual std::optional<bool> holdsPseudoTerminal(qint64 pid) = 0;
    virtual bool modifiersHeld() = 0;

    // Sends Ctrl+C to the front window, only while it is still front (same window, same process).
    virtual CopyKeystroke sendCopyKeystroke(const FrontApp &front) = 0;
};
