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

// Captures the text selected in the application in front: from its focused accessible object, then
// from the X11 PRIMARY selection, and as the last resort from a synthetic Ctrl+C (never into a
// terminal, only after the user let go of the hot key's modifiers), putting the user's clipboard back
// when the copy changed it. One capture at a time.
class TextCaptureService : public QObject {
    Q_OBJECT
public:
    enum class Error { NoFrontmostApp, NoTextSelected, AccessibilityPermissionDenied };
    static QString description(Error error);

    using Result = std::variant<CapturedText, Error>;

    struct FrontApp {
        std::optional<QString> name;
        std::optional<QString> bundleIdentifier;
        std::optional<qint64> pid;
        bool terminal = false;
    };

    // What the capture needs of the desktop; the defaults use AT-SPI, X11 and the clipboard.
    struct Desktop {
        // Answers whether the accessibility bus is enabled.
        std::function<void(QObject *context, std::function<void(bool)> answer)> checkTrusted;
        // Shows the permission alert; answer(true) when the user chose to open the settings.
        std::function<void(std::function<void(bool)> answer)> showPermissionAlert;
        std::function<void()> openAccessibilitySettings;
        std::function<std::optional<FrontApp>()> frontApplication;
        std::function<QFuture<std::optional<QString>>(std::optional<qint64> pid)> readAccessibleSelection;
        std::function<std::optional<QString>()> readPrimarySelection;
        std::function<bool()> modifiersHeld;
        std::function<bool()> sendCopyKeystroke;
    };

    static inline const QString alertTitle = QStringLiteral("Accessibility Permission Required");
    static QString alertText();
    static inline const QString alertOpenButton = QStringLiteral("Open System Settings");
    static inline const QString unknownApp = QStringLiteral("Unknown App");

    // Captures on the desktop Kivo runs on.
    explicit TextCaptureService(QObject *parent = nullptr);
    explicit TextCaptureService(Desktop desktop, QObject *parent = nullptr);
    ~TextCaptureService() override;

    // Gives the display name of the application in front (its identifier is used without one).
    void setFrontApplicationName(std::function<std::optional<QString>()> frontName);
    // Replaces how the permission alert is shown (the shell shows a window-modal message box).
    void setPermissionAlert(std::function<void(std::function<void(bool)>)> showAlert);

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
    void checkTrust();
    void askPermission();
    void readSelection();
    void readViaPrimary(const FrontApp &front);
    void readViaCopy(const FrontApp &front);
    void waitForModifiers(const FrontApp &front, int waitedMs);
    void pollClipboard(const FrontApp &front, int polls);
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
    std::function<void(const Result &)> m_done;
    // The copy fallback's snapshot of the clipboard and the changes seen since the keystroke.
    std::unique_ptr<QMimeData> m_snapshot;
    int m_clipboardChanges = 0;
    QMetaObject::Connection m_clipboardWatch;
    quint64 m_generation = 0;
};
