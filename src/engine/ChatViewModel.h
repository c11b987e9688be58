#pragma once

#include "engine/CapturedText.h"
#include "engine/ImageAttachment.h"
#include "engine/Message.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ChatExportService;
class ChatExportUi;
class ChatStreamingController;
class MessageAttachmentManager;
class OpenAIService;
class PersonaManager;

// The conversation and the input bar's state: the messages, the text being typed, the pending
// attachments, whether an answer is being generated, and the two-tap deletion of message pairs.
// Main thread only. Observes "StopStreaming" and "OpenAIServiceReloaded".
//
// Each change of the conversation is told once, by what it is: messagesChanged() when messages are
// added or removed or the list is replaced, messageUpdated() when one message's fields change in
// place (its identity and position stay), e.g. for every batch of streamed text. Views that follow the
// messages' contents listen to both.
class ChatViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Message> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(QString newMessageText READ newMessageText WRITE setNewMessageText NOTIFY newMessageTextChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QList<ImageAttachment> selectedImageAttachments READ selectedImageAttachments NOTIFY
                   selectedImageAttachmentsChanged)
    Q_PROPERTY(QList<QImage> selectedImages READ selectedImages NOTIFY selectedImageAttachmentsChanged)
    Q_PROPERTY(QList<CapturedText> selectedTexts READ selectedTexts NOTIFY selectedTextsChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isInDeletionConfirmationMode READ isInDeletionConfirmationMode WRITE
                   setIsInDeletionConfirmationMode NOTIFY isInDeletionConfirmationModeChanged)
    Q_PROPERTY(QSet<QUuid> messagePairPendingDeletion READ messagePairPendingDeletion WRITE
                   setMessagePairPendingDeletion NOTIFY messagePairPendingDeletionChanged)
public:
    // Talks to OpenAIService::shared() with the shared persona store.
    explicit ChatViewModel(QObject *parent = nullptr);
    ChatViewModel(OpenAIService &service, PersonaManager &personas, QObject *parent = nullptr);
    ~ChatViewModel() override;

    OpenAIService &openAIService() const { return m_service; }
    ChatStreamingController &streaming() const { return *m_streaming; }
    MessageAttachmentManager &attachments() const { return *m_attachments; }

    const QList<Message> &messages() const { return m_messages; }
    QString newMessageText() const { return m_newMessageText; }
    bool isProcessing() const { return m_isProcessing; }
    // The pending attachments, kept by attachments().
    QList<ImageAttachment> selectedImageAttachments() const;
    QList<CapturedText> selectedTexts() const;
    // One image per pending image attachment; a null image where the data does not decode.
    QList<QImage> selectedImages() const;
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isInDeletionConfirmationMode() const { return m_isInDeletionConfirmationMode; }
    QSet<QUuid> messagePairPendingDeletion() const { return m_messagePairPendingDeletion; }

    void setNewMessageText(const QString &text);
    void setIsProcessing(bool processing);
    void setErrorMessage(const std::optional<QString> &message);
    void setIsInDeletionConfirmationMode(bool on);
    void setMessagePairPendingDeletion(const QSet<QUuid> &ids);

    // Editing the conversation.
    void setMessages(const QList<Message> &messages);
    void appendMessage(const Message &message);
    // Changes the message at index in place; its identifier must stay.
    void updateMessage(qsizetype index, const std::function<void(Message &)> &change);
    void removeMessage(qsizetype index);
    // The first message with this identifier, or -1.
    qsizetype indexOfMessage(const QUuid &id) const;

    // Whether the input holds a message to send: text that is not blank (a character other than
    // whitespace), or a pending attachment. The one rule the input bar, the editor's Return key and
    // sending itself follow.
    bool canSend() const;
    // Appends the user message (when canSend()) and starts the answer.
    void sendMessage();
    // Builds and appends the user message from the input text and the pending attachments, then
    // empties both; nothing unless canSend().
    std::optional<Message> prepareUserMessage();
    // Empties the conversation; when it is already empty, empties the input and the attachments.
    void clearChat();
    // "New Chat": stops a running answer, then clearChat().
    void clearChatStoppingStream();

    // A delete tap: marks the message's pair, moves the mark, or deletes the marked pair.
    void requestDeletion(const QUuid &messageId);
    // The identifiers of the pair at position: 0 and 1, 2 and 3, ...; a trailing odd message alone.
    QList<QUuid> pairMessageIds(qsizetype position) const;
    // Stops a running answer and removes the pair at position.
    void deleteMessagePair(qsizetype position);
    void exitDeletionMode();
    // A delete tap on the last message, on the next event-loop turn.
    void requestDeletionOfLastMessage();

    // Exports the conversation through ui; failures other than a cancelled dialog set errorMessage.
    // Nothing happens for an empty conversation.
    void exportChat(ChatExportUi &ui);
    void exportChat(ChatExportUi &ui, ChatExportService &exporter);

    void handleStopStreaming();
    void handleOpenAIServiceReloaded();

Q_SIGNALS:
    void messagesChanged();
    // The message at index is now message.
    void messageUpdated(qsizetype index, const Message &message);
    void newMessageTextChanged();
    void isProcessingChanged();
    void selectedImageAttachmentsChanged();
    void selectedTextsChanged();
    void errorMessageChanged();
    void isInDeletionConfirmationModeChanged();
    void messagePairPendingDeletionChanged();
    // The chat service was rebuilt for another provider or model: views showing it read it again.
    void serviceReloaded();

private:
    void observeNotifications();
    void scheduleExitDeletionMode();

    OpenAIService &m_service;
    QList<Message> m_messages;
    QString m_newMessageText;
    bool m_isProcessing = false;
    std::optional<QString> m_errorMessage;
    bool m_isInDeletionConfirmationMode = false;
    QSet<QUuid> m_messagePairPendingDeletion;
    std::unique_ptr<MessageAttachmentManager> m_attachments;
    std::unique_ptr<ChatStreamingController> m_streaming;
};
