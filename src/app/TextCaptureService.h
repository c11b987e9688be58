#pragma once

#include "engine/CapturedText.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AccessibilityTrust;
class QMimeData;
class X11Input;

// Captures the text selected in the application in front: from its focused accessible object (when the
// desktop's accessibility bus is on), then from the X11 PRIMARY selection when the front application
// owns it, and as the last resort from a synthetic Ctrl+C, only into a window whose process is known
// and is no terminal, after the user let go of the hot key's modifiers, putting the user's clipboard
// back when the copy changed it. One capture at a time.
class TextCaptureService : public QObject {
    Q_OBJECT
public:
    enum class Error { NoFrontmostApp, NoTextSelected, AccessibilityPermissionDenied };
    static QString description(Error error);

    using Result = std::variant<CapturedText, Error>;

    struct FrontApp {
        std::optional<QString> name;
        std::optional<QString> bundleIdentifier;
        // The process of the front window (_NET_WM_PID, on this machine); nothing when unknown.
        std::optional<qint64> pid;
        // The window's class is that of a known terminal emulator.
        bool terminal = false;
        // The X client (connection) that made the front window; nothing when unknown.
        std::optional<quint32> client;
    };

    // The window that owns the PRIMARY selection: its X client and its process, where known.
    struct SelectionOwner {
        std::optional<quint32> client;
        std::optional<qint64> pid;
    };

    // The alert that offers to turn the desktop's accessibility support on. Without openButton
    // (no settings program is known) its text says where to turn it on and closeButton only closes it.
    struct PermissionAlert {
        QString title;
        QString text;
        QString openButton;
        QString closeButton;
    };

    // What the capture needs of the desktop; the defaults use AT-SPI, X11, /proc and the clipboard.
    struct Desktop {
        // Answers whether the accessibility bus is enabled.
        std::function<void(QObject *context, std::function<void(bool)> answer)> checkTrusted;
        // Whether a program that opens the desktop's accessibility settings is installed.
        std::function<bool()> canOpenAccessibilitySettings;
        // Shows the permission alert; answer(true) when the user chose to open the settings.
        std::function<void(const PermissionAlert &alert, std::function<void(bool)> answer)> showPermissionAlert;
        std::function<void()> openAccessibilitySettings;
        std::function<std::optional<FrontApp>()> frontApplication;
        // The selected text of the focused accessible object of process pid.
        std::function<QFuture<std::optional<QString>>(qint64 pid)> readAccessibleSelection;
        // Who owns the PRIMARY selection; nothing when nobody does.
        std::function<std::optional<SelectionOwner>()> primarySelectionOwner;
        std::function<std::optional<QString>()> readPrimarySelection;
        // Whether process pid (or one it started) holds a pseudo-terminal master; nothing when its
        // process cannot be read.
        std::function<std::optional<bool>(qint64 pid)> holdsPseudoTerminal;
        std::function<bool()> modifiersHeld;
        std::function<bool()> sendCopyKeystroke;
    };

    // Whether the front application owns the selection: the same X client made both windows, or both
    // name the same process.
    static bool ownsSelection(const FrontApp &front, const SelectionOwner &owner);
    // The permission alert, for a desktop with or without a known settings program.
    static PermissionAlert permissionAlert(bool canOpenSettings);
    static inline const QString unknownApp = QStringLiteral("Unknown App");

    // Captures on the desktop Kivo runs on.
    explicit TextCaptureService(QObject *parent = nullptr);
    explicit TextCaptureService(Desktop desktop, QObject *parent = nullptr);
    ~TextCaptureService() override;

    // Gives the display name of the application in front (its identifier is used without one).
    void setFrontApplicationName(std::function<std::optional<QString>()> frontName);
    // Replaces how the permission alert is shown (the shell shows a message box of its own).
    void setPermissionAlert(std::function<void(const PermissionAlert &, std::function<void(bool)>)> showAlert);

    // Starts a capture; done runs once with its result on the main thread. Returns false, without
    // running done, while another capture runs.
    bool captureSelectedText(std::function<void(const Result &)> done);
    bool isCapturing() const { return m_capturing; }

    // The waits of the copy fallback: a clipboard poll every interval, this many times.
    static constexpr int clipboardPollMs = 25;
    static constexpr int clipboardPolls = 20;
    static constexpr int permissionWaitMs = 2000;
    // How long the copy fallback waits for the user to release the hot key's modifiers.
    static constexpr int modifierWaitMs = 2000;

private:
    void readSelection(bool trusted);
    void readViaAccessibility(const FrontApp &front, std::function<void()> otherwise);
    void readViaPrimary(const FrontApp &front, bool trusted);
    bool mayCopyFrom(const FrontApp &front) const;
    void waitForModifiers(const FrontApp &front, bool trusted, int waitedMs);
    void pollClipboard(const FrontApp &front, bool trusted, int polls);
    void nothingFound(const FrontApp &front, bool trusted);
    void askPermission(const FrontApp &front);
    void restoreClipboard();
    void finish(const Result &result);
    void succeed(const FrontApp &front, const QString &text);
    X11Input *x11();

    Desktop m_desktop;
    std::unique_ptr<X11Input> m_x11;
    bool m_x11Opened = false;
    std::function<std::optional<QString>()> m_frontName;
    AccessibilityTrust *m_trust = nullptr;
    bool m_capturing = false;
    // The permission alert is shown once per run.
    bool m_alertShown = false;
    std::function<void(const Result &)> m_done;
    // The copy fallback's snapshot of the clipboard and the changes seen since the keystroke.
    std::unique_ptr<QMimeData> m_snapshot;
    int m_clipboardChanges = 0;
    QMetaObject::Connection m_clipboardWatch;
    quint64 m_generation = 0;
};
