#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class ChatViewModel;
class TextCaptureManager;

// The chat side of the root state: the one chat view model and the text-capture manager.
class ChatAppState : public QObject {
    Q_OBJECT
public:
    explicit ChatAppState(QObject *parent = nullptr);
    ~ChatAppState() override;

    ChatViewModel *chatViewModel() const { return m_chatViewModel; }
    TextCaptureManager *textCaptureManager() const { return m_textCaptureManager; }
    // Test seam: lets tests check how the root state wires it.
    AppState *parentAppState() const;
    void setParentAppState(AppState *appState);

private:
    ChatViewModel *m_chatViewModel;
    TextCaptureManager *m_textCaptureManager;
    QPointer<AppState> m_parentAppState;
};
