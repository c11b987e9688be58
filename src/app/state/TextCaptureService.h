#pragma once

#include "engine/CapturedText.h"
#include "platform/TextCaptureDesktop.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QMimeData;

// Captures the text selected in the application in front: from its focused accessible object (when the
// desktop's accessibility bus is on), then from the X11 PRIMARY selection when the front application
// owns it, and as the last resort from a synthetic Ctrl+C, only into a window whose process the X
// server names (and the window itself agrees) and is no terminal, and that forwards no keys to another
// machine; sent after the user let go of the hot key's modifiers and only while that window is still
// in front. Of the clipboard it takes only what the front application put there (another program may
// write to it at any time), and then puts the user's clipboard back. One capture at a time.
class TextCaptureService : public QObject {
    Q_OBJECT
public:
    enum class Error { NoFrontmostApp, NoTextSelected, AccessibilityPermissionDenied };
    static QString description(Error error);

    using Result = std::variant<CapturedText, Error>;

    using FrontApp = TextCaptureDesktop::FrontApp;
    using SelectionOwner = TextCaptureDesktop::SelectionOwner;

    // The alert that offers to turn the desktop's accessibility support on. Without openButton
    // (no settings program is known) its text says where to turn it on and closeButton only closes it.
    struct PermissionAlert {
        QString title;
        QString text;
        QString openButton;
        QString closeButton;
    };

    // Whether the front application owns the selection: the same X client made both windows, or both
    // name the same process.
    static bool ownsSelection(const FrontApp &front, const SelectionOwner &owner);
    // The permission alert, for a desktop with or without a known settings program.
    static PermissionAlert permissionAlert(bool canOpenSettings);
    static inline const QString unknownApp = QStringLiteral("Unknown App");

    // Captures on the desktop Kivo runs on.
    explicit TextCaptureService(QObject *parent = nullptr);
    // Captures on the given desktop, which outlives the service.
    explicit TextCaptureService(TextCaptureDesktop &desktop, QObject *parent = nullptr);
    ~TextCaptureService() override;

    // Starts a capture; done runs once with its result on the main thread. Returns false, without
    // running done, while another capture runs.
    bool captureSelectedText(std::function<void(const Result &)> done);
    // Test seam: tests wait for a capture to end.
    bool isCapturing() const { return m_capturing; }

    // The user's answer to permissionAlertRequested(): openSettings when they chose to open the
    // settings. An answer for a capture that has ended is dropped.
    void answerPermissionAlert(bool openSettings);

    // The waits of the copy fallback: a clipboard poll every interval, this many times.
    static constexpr int clipboardPollMs = 25;
    static constexpr int clipboardPolls = 20;
    static constexpr int permissionWaitMs = 2000;
    // How long the copy fallback waits for the user to release the hot key's modifiers.
    static constexpr int modifierWaitMs = 2000;

Q_SIGNALS:
    // Asks whoever shows alerts to show this one and call answerPermissionAlert(); without a receiver
    // the capture goes on as if the alert had been closed.
    void permissionAlertRequested(const TextCaptureService::PermissionAlert &alert);

private:
    void readSelection(bool trusted);
    void readViaAccessibility(const FrontApp &front, std::function<void()> otherwise);
    void readViaPrimary(const FrontApp &front, bool trusted);
    bool mayCopyFrom(const FrontApp &front) const;
    void waitForModifiers(const FrontApp &front, bool trusted, int waitedMs);
    void pollClipboard(const FrontApp &front, bool trusted, int polls);
    bool frontOwnsClipboard(const FrontApp &front) const;
    // The clipboard's text (empty when it holds none) while the front application owns it; nothing
    // while another program does.
    std::optional<QString> readFrontApplicationsCopy(const FrontApp &front);
    void nothingFound(const FrontApp &front, bool trusted);
    void askPermission(const FrontApp &front);
    void restoreClipboard();
    void finish(const Result &result);
    void succeed(const FrontApp &front, const QString &text);
    void afterPermissionAlert(const FrontApp &front);

    std::unique_ptr<TextCaptureDesktop> m_ownDesktop;
    TextCaptureDesktop *m_desktop;
    bool m_capturing = false;
    // The permission alert is shown once per run.
    bool m_alertShown = false;
    // The capture the open alert belongs to, and its front application.
    std::optional<quint64> m_alertGeneration;
    FrontApp m_alertFront;
    std::function<void(const Result &)> m_done;
    // The copy fallback's snapshot of the clipboard and the changes seen since the keystroke.
    std::unique_ptr<QMimeData> m_snapshot;
    int m_clipboardChanges = 0;
    // The application the copy keystroke went to.
    FrontApp m_copyFront;
    QMetaObject::Connection m_clipboardWatch;
    quint64 m_generation = 0;
};
