#pragma once

#include "platform/TextCaptureDesktop.h"

#include <memory>

class AccessibilityTrust;
class X11Input;

// The desktop under X11: the accessibility bus over AT-SPI, the active window, PRIMARY's owner and
// their processes from the X server, terminals found through /proc, and copy keystrokes sent with XTest. The X connection is
// opened on the first capture, not while the application starts.
class X11TextCaptureDesktop : public TextCaptureDesktop {
public:
    X11TextCaptureDesktop();
    ~X11TextCaptureDesktop() override;

    void checkTrusted(QObject *context, std::function<void(bool)> answer) override;
    bool canOpenAccessibilitySettings() override;
    void openAccessibilitySettings() override;
    std::optional<FrontApp> frontApplication() override;
    QFuture<std::optional<QString>> readAccessibleSelection(qint64 pid) override;
    std::optional<SelectionOwner> primarySelectionOwner() override;
    std::optional<QString> readPrimarySelection() override;
    std::optional<SelectionOwner> clipboardOwner() override;
    std::optional<bool> holdsPseudoTerminal(qint64 pid) override;
    bool modifiersHeld() override;
    CopyKeystroke sendCopyKeystroke(const FrontApp &front) override;

protected:
    // The display name of the application in front; its identifier stands in without one.
    virtual std::optional<QString> frontApplicationName();

private:
    X11Input *x11();

    std::unique_ptr<AccessibilityTrust> m_trust;
    std::unique_ptr<X11Input> m_x11;
    bool m_x11Opened = false;
};
