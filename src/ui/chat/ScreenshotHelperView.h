#pragma once

#include "app/state/ScreenshotService.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ChatViewModel;
class QLabel;
class WindowManager;

// Turns the three capture notifications into screenshots that land in the input bar as pending
// images, one capture at a time. Shows nothing but a red one-line banner when a capture failed,
// until the next capture starts; without a banner it takes no space. While a capture runs, Escape in
// any of Kivo's windows cancels it.
class ScreenshotHelperView : public QWidget {
    Q_OBJECT
public:
    ScreenshotHelperView(ChatViewModel &viewModel, WindowManager *windowManager, QWidget *parent = nullptr);
    ~ScreenshotHelperView() override;

    // Test seams: the capture under way and how it ended.
    ScreenshotService &screenshotService() const { return *m_service; }
    bool isCapturingScreenshot() const { return m_capturing; }
    std::optional<QString> screenshotError() const { return m_error; }
    QLabel *banner() const { return m_banner; }

    // Starts a capture of the kind unless one runs.
    void startCapture(ScreenshotType type);

Q_SIGNALS:
    // A capture ended and the main window is back: the input bar's editor should take the keyboard focus.
    void inputFocusWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCapturing(bool capturing);
    void handle(ScreenshotType type, const ScreenshotService::Result &result);
    void setError(const std::optional<QString> &error);
    void bringMainWindowBack();

    ChatViewModel &m_viewModel;
    QPointer<WindowManager> m_windowManager;
    ScreenshotService *m_service;
    QLabel *m_banner;
    bool m_capturing = false;
    std::optional<QString> m_error;
};
