/*
 * Holds the conversation, the input text and the input bar's deletion state, and hands answer
 * generation to a ChatStreamingController that it owns and that edits the messages back through
 * this object. Sending runs prepareUserMessage() and then startStreaming() directly, while
 * "StopStreaming" notifications reach the controller only through handleStopStreaming(), queued
 * and only while isProcessing is set. Deletion takes two taps: requestDeletion() first marks a
 * pair and a second tap on a marked message removes it, with the mark cleared on a later
 * event-loop turn. Every property setter emits its signal only when the value actually changes.
 */
#include "engine/ChatViewModel.h"

#include "engine/ChatExportService.h"
#include "engine/ChatStreamingController.h"
#include "engine/ImageDecoding.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/OpenAIService.h"
#include "engine/PersonaManager.h"
#include "engine/TextChecks.h"

#include <QPointer>

// Delegates to the full constructor with the process-wide service and persona store.
ChatViewModel::ChatViewModel(QObject *parent)
    : ChatViewModel(OpenAIService::shared(), PersonaManager::shared(), parent)
{
}

ChatViewModel::ChatViewModel(OpenAIService &service, PersonaManager &personas, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_attachments(std::make_unique<MessageAttachmentManager>()),
      m_streaming(std::make_unique<ChatStreamingController>(*this, personas))
{
    // Re-emits the manager's signals as this object's own; selectedImages shares the
    // selectedImageAttachmentsChanged notifier, so both properties refresh together.
    connect(m_attachments.get(), &MessageAttachmentManager::selectedImageAttachmentsChanged, this,
            &ChatViewModel::selectedImageAttachmentsChanged);
    connect(m_attachments.get(), &MessageAttachmentManager::selectedTextsChanged, this,
            &ChatViewModel::selectedTextsChanged);
    observeNotifications();
}

ChatViewModel::~ChatViewModel()
{
    // Drops the observers registered in observeNotifications(), whose lambdas capture this.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ChatViewModel::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationName::stopStreaming, [this](const Notification &) { handleStopStreaming(); });
    center.addObserver(this, NotificationName::openAIServiceReloaded,
                       [this](const Notification &) { handleOpenAIServiceReloaded(); });
}

QList<ImageAttachment> ChatViewModel::selectedImageAttachments() const
{
    return m_attachments->selectedImageAttachments();
}

QList<CapturedText> ChatViewModel::selectedTexts() const
{
    return m_attachments->selectedTexts();
}

QList<QImage> ChatViewModel::selectedImages() const
{
    QList<QImage> images;
    // Each read decodes every attachment afresh; nothing is cached between calls.
    for (const ImageAttachment &attachment : m_attachments->selectedImageAttachments())
        images.append(ImageDecoding::fromData(attachment.imageData));
    return images;
}

void ChatViewModel::setNewMessageText(const QString &text)
{
    // The setters below follow the same rule: an equal value emits nothing.
    if (m_newMessageText == text)
        return;
    m_newMessageText = text;
    Q_EMIT newMessageTextChanged();
}

void ChatViewModel::setIsProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    Q_EMIT isProcessingChanged();
}

void ChatViewModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void ChatViewModel::setIsInDeletionConfirmationMode(bool on)
{
    if (m_isInDeletionConfirmationMode == on)
        return;
    m_isInDeletionConfirmationMode = on;
    Q_EMIT isInDeletionConfirmationModeChanged();
}

void ChatViewModel::setMessagePairPendingDeletion(const QSet<QUuid> &ids)
{
    if (m_messagePairPendingDeletion == ids)
        return;
    m_messagePairPendingDeletion = ids;
    Q_EMIT messagePairPendingDeletionChanged();
}

void ChatViewModel::setMessages(const QList<Message> &messages)
{
    if (m_messages == messages)
        return;
    m_messages = messages;
    Q_EMIT messagesChanged();
}

void ChatViewModel::appendMessage(const Message &message)
{
    m_messages.append(message);
    Q_EMIT messagesChanged();
}

void ChatViewModel::updateMessage(qsizetype index, const std::function<void(Message &)> &change)
{
    // index must be a valid position; the copy made before change() is what lets an unchanged
    // message emit nothing.
    Message &message = m_messages[index];
    const Message before = message;
    change(message);
    Q_ASSERT(message.id == before.id);
    if (message == before)
        return;
    // A copy: a receiver may change the list while it is told.
    Q_EMIT messageUpdated(index, Message(message));
}

void ChatViewModel::removeMessage(qsizetype index)
{
    // index must be valid; there is no bounds check here.
    m_messages.removeAt(index);
    Q_EMIT messagesChanged();
}

qsizetype ChatViewModel::indexOfMessage(const QUuid &id) const
{
    // A linear scan returning the first match, so a repeated identifier always resolves to its
    // earliest position.
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id == id)
            return i;
    }
    return -1;
}

bool ChatViewModel::canSend() const
{
    return TextChecks::containsNonWhitespace(m_newMessageText) || m_attachments->hasPending();
}

void ChatViewModel::sendMessage()
{
    // The answer starts only when a user message was actually appended.
    if (prepareUserMessage())
        m_streaming->startStreaming();
}

std::optional<Message> ChatViewModel::prepareUserMessage()
{
    if (!canSend())
        return std::nullopt;
    // A pending deletion mark is cleared once the message is sent, but only on a later turn.
    scheduleExitDeletionMode();
    Message message;
    message.id = QUuid::createUuid();
    message.role = MessageRole::User;
    message.content = m_newMessageText;
    message.timestamp = QDateTime::currentDateTime();
    // The attachments are copied into the message before clearAll() below empties the manager.
    message.images = m_attachments->messageImages();
    message.texts = m_attachments->messageTexts();
    appendMessage(message);
    setNewMessageText(QString());
    m_attachments->clearAll();
    return message;
}

void ChatViewModel::clearChat()
{
    // With messages present only the list is emptied and the input survives, so a second call is
    // needed to clear the input and attachments.
    if (!m_messages.isEmpty()) {
        setMessages({});
        return;
    }
    setNewMessageText(QString());
    m_attachments->clearAll();
}

void ChatViewModel::clearChatStoppingStream()
{
    // The stop runs synchronously here, so the controller still finds its placeholder in the
    // conversation before it is cleared.
    if (m_isProcessing)
        m_streaming->stopStreaming();
    clearChat();
}

void ChatViewModel::requestDeletion(const QUuid &messageId)
{
    const qsizetype position = indexOfMessage(messageId);
    // Unknown identifiers are ignored.
    if (position < 0)
        return;
    // A tap on any message of the marked pair deletes it; a tap on any other message moves the
    // mark to that message's pair.
    if (m_isInDeletionConfirmationMode && m_messagePairPendingDeletion.contains(messageId)) {
        deleteMessagePair(position);
        return;
    }
    setIsInDeletionConfirmationMode(true);
    const QList<QUuid> pair = pairMessageIds(position);
    setMessagePairPendingDeletion(QSet<QUuid>(pair.begin(), pair.end()));
}

QList<QUuid> ChatViewModel::pairMessageIds(qsizetype position) const
{
    if (position < 0 || position >= m_messages.size())
        return {};
    // Pairs start at even positions: position 5 gives first 4 and ids {4, 5}, while position 4 in
    // a five-message list gives only {4}.
    const qsizetype first = position - position % 2;
    QList<QUuid> ids{m_messages.at(first).id};
    if (first + 1 < m_messages.size())
        ids.append(m_messages.at(first + 1).id);
    return ids;
}

void ChatViewModel::deleteMessagePair(qsizetype position)
{
    if (position >= 0 && position < m_messages.size()) {
        // The stop runs on a later turn and touches only the answer it ends, which may be this pair's.
        NotificationCenter::defaultCenter().post(NotificationName::stopStreaming);
        const qsizetype first = position - position % 2;
        // Removing the higher index first keeps first valid; with first 2 it removes 3 and then 2.
        // The size check skips first + 1 when the pair is a trailing single message.
        for (qsizetype i = first + 1; i >= first; --i) {
            if (i < m_messages.size())
                m_messages.removeAt(i);
        }
        Q_EMIT messagesChanged();
    }
    // Deletion mode is left even when position was out of range.
    scheduleExitDeletionMode();
}

void ChatViewModel::exitDeletionMode()
{
    setIsInDeletionConfirmationMode(false);
    setMessagePairPendingDeletion({});
}

void ChatViewModel::requestDeletionOfLastMessage()
{
    if (m_messages.isEmpty())
        return;
    const QUuid last = m_messages.last().id;
    // The identifier, not the index, is captured, so the later turn looks it up again and does
    // nothing if it has gone.
    QMetaObject::invokeMethod(this, [this, last] { requestDeletion(last); }, Qt::QueuedConnection);
}

void ChatViewModel::scheduleExitDeletionMode()
{
    // Queued, so the mode and the mark stay set for the rest of the current turn.
    QMetaObject::invokeMethod(this, &ChatViewModel::exitDeletionMode, Qt::QueuedConnection);
}

void ChatViewModel::exportChat(ChatExportUi &ui)
{
    exportChat(ui, ChatExportService::shared());
}

void ChatViewModel::exportChat(ChatExportUi &ui, ChatExportService &exporter)
{
    if (m_messages.isEmpty())
        return;
    // Guards the callback, which may run after this object has been destroyed.
    QPointer<ChatViewModel> self(this);
    exporter.exportChat(m_messages, m_service.currentModel(), ui, [self](const ChatExportService::Result &result) {
        // A cancelled export dialog is not reported as an error.
        if (self && result.error && result.error->kind() != ChatExportError::Kind::ExportCancelled)
            self->setErrorMessage(result.error->description());
    });
}

void ChatViewModel::handleStopStreaming()
{
    // A stop notification while nothing is processing is dropped; otherwise the stop runs on the
    // controller's next turn.
    if (!m_isProcessing)
        return;
    QMetaObject::invokeMethod(m_streaming.get(), &ChatStreamingController::stopStreaming, Qt::QueuedConnection);
}

void ChatViewModel::handleOpenAIServiceReloaded()
{
    Q_EMIT serviceReloaded();
}
