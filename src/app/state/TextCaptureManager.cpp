/*
 * Runs the service's selected-text capture and handles its outcome. Captured text becomes a
 * pending attachment in the chat view model, when one is set, and then the chat window is brought
 * forward and the text input is focused. Errors are logged; only a denied accessibility permission
 * also brings the chat forward. The window manager and the chat view model are held through
 * guarded pointers and may be null.
 */
#include "app/state/TextCaptureManager.h"

#include "app/state/TextCaptureService.h"
#include "app/state/WindowManager.h"
#include "engine/ChatViewModel.h"
#include "platform/Log.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

KIVO_LOGGING_CATEGORY(lcTextCaptureManager, TextCaptureManager)

TextCaptureManager::TextCaptureManager(TextCaptureService *service, QObject *parent)
    : QObject(parent)
    , m_service(service ? service : new TextCaptureService(this))
{
    // Reparenting also adopts a service passed in with another parent, so the manager owns it
    // either way.
    m_service->setParent(this);
}

void TextCaptureManager::setWindowManager(WindowManager *windowManager)
{
    m_windowManager = windowManager;
}

WindowManager *TextCaptureManager::windowManager() const
{
    return m_windowManager;
}

void TextCaptureManager::setChatViewModel(ChatViewModel *chatViewModel)
{
    m_chatViewModel = chatViewModel;
}

ChatViewModel *TextCaptureManager::chatViewModel() const
{
    // The stored pointer only ever comes from setChatViewModel, so casting it back is valid; it
    // reads null once the view model is destroyed.
    return static_cast<ChatViewModel *>(m_chatViewModel.data());
}

void TextCaptureManager::captureSelectedText()
{
    // The service's callback may run after this manager is gone, so it checks a guarded pointer
    // first.
    const QPointer<TextCaptureManager> self(this);
    const bool started = m_service->captureSelectedText([self](const TextCaptureService::Result &result) {
        if (!self)
            return;
        if (const auto *captured = std::get_if<CapturedText>(&result)) {
            if (ChatViewModel *chat = self->chatViewModel())
                chat->attachments().addText(*captured);
            self->bringChatForward();
            return;
        }
        const TextCaptureService::Error error = std::get<TextCaptureService::Error>(result);
        qCCritical(lcTextCaptureManager).noquote() << "Error capturing text:" << TextCaptureService::description(error);
        if (error == TextCaptureService::Error::AccessibilityPermissionDenied)
            self->bringChatForward();
    });
    // The service returns false when a capture is already running; this request's callback is then
    // never run.
    if (!started)
        qCDebug(lcTextCaptureManager) << "A capture is already running; the new request is ignored";
}

void TextCaptureManager::bringChatForward()
{
    if (WindowManager *windows = windowManager())
        windows->bringForwardAfterCapture();
    NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
}
