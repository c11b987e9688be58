/*
 * Creates the chat view model and the text-capture manager as its children and hands the model to
 * the manager. AppState sets the parent pointer afterwards.
 */
#include "app/state/ChatAppState.h"

#include "app/state/AppState.h"
#include "app/state/TextCaptureManager.h"
#include "engine/ChatViewModel.h"

ChatAppState::ChatAppState(QObject *parent)
    : QObject(parent)
    , m_chatViewModel(new ChatViewModel(this))
    , m_textCaptureManager(new TextCaptureManager(nullptr, this))
{
    m_textCaptureManager->setChatViewModel(m_chatViewModel);
}

ChatAppState::~ChatAppState() = default;

AppState *ChatAppState::parentAppState() const
{
    // Held in a QPointer, so this reads null once that AppState is destroyed.
    return m_parentAppState;
}

void ChatAppState::setParentAppState(AppState *appState)
{
    m_parentAppState = appState;
}
