#pragma once

#include <QObject>
#include <QPointer>

class ChatViewModel;
class TextCaptureService;
class WindowManager;

// Connects the selected-text hot key to the chat: runs a capture, adds the text as a pending
// attachment, brings the chat window forward and focuses the input.
class TextCaptureManager : public QObject {
    Q_OBJECT
public:
    // Uses the given service (a capture on the desktop when null); the manager takes ownership.
    explicit TextCaptureManager(TextCaptureService *service = nullptr, QObject *parent = nullptr);

    TextCaptureService *textCaptureService() const { return m_service; }

    void setWindowManager(WindowManager *windowManager);
    WindowManager *windowManager() const;
    void setChatViewModel(ChatViewModel *chatViewModel);
    ChatViewModel *chatViewModel() const;

    // Captures the selection of the application in front. A request while a capture runs is
    // ignored.
    void captureSelectedText();

private:
    void bringChatForward();

    TextCaptureService *m_service;
    QPointer<WindowManager> m_windowManager;
    QPointer<QObject> m_chatViewModel;
};
