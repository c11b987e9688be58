#pragma once

#include <QObject>
#include <QPointer>

class ChatViewModel;
class WindowManager;

// Stand-in for the selected-text capture: holds only the references the root state wires.
// The capture itself is added later.
class TextCaptureManager : public QObject {
    Q_OBJECT
public:
    explicit TextCaptureManager(QObject *parent = nullptr);

    void setWindowManager(WindowManager *windowManager);
    WindowManager *windowManager() const;
    void setChatViewModel(ChatViewModel *chatViewModel) { m_chatViewModel = chatViewModel; }
    ChatViewModel *chatViewModel() const { return m_chatViewModel; }

private:
    QPointer<WindowManager> m_windowManager;
    ChatViewModel *m_chatViewModel = nullptr;
};
