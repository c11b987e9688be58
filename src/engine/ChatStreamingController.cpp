/*
 * Streams one assistant answer at a time into ChatViewModel. startStreaming appends an empty
 * placeholder, converts the history in the background, then opens a ChatStream; its chunks are
 * batched into the placeholder at the pace StreamingPace sets, and the stream ends in endTask or
 * failTask. A generation counter shared by all tasks decides which task is current. Stopping,
 * regenerating, starting again or destroying the controller raises it, so older tasks drop their
 * text instead of writing it. cancel and release disconnect and abort the stream, so no signal
 * from it arrives afterwards.
 */
#include "engine/ChatStreamingController.h"

#include "engine/ChatStream.h"
#include "engine/ChatViewModel.h"
#include "platform/Log.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/OpenAIMessageConverter.h"
#include "engine/OpenAIService.h"
#include "engine/PersonaManager.h"
#include "engine/StreamingPace.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>

KIVO_LOGGING_CATEGORY(lcChatStreamingController, ChatStreamingController)

// One answer being produced, or a regenerate waiting to restart (no placeholder).
struct ChatStreamingTask {
    // The controller's generation when the task was made; the task is current only while the two
    // are equal.
    qint64 generation = 0;
    QUuid placeholderId;
    // A lookup hint only: placeholderIndex falls back to a search by id when the list has shifted.
    qsizetype placeholderPosition = -1;
    QList<Message> history;
    QString systemPrompt;
    // Received text not yet written into the placeholder.
    QString pendingText;
    qint64 writtenLength = 0; // of the answer's text so far
    std::chrono::nanoseconds lastWrite{};
    bool writeDue = false; // a trailing write is scheduled
    bool finished = false;
    // Both pointers become null once their object is deleted, so cancel and release can test them.
    QPointer<QFutureWatcher<QList<ChatMessage>>> conversion;
    QPointer<ChatStream> stream;
};

namespace {
// Builds an assistant message with a fresh id and the current time; it carries a persona id only
// when a persona is given.
Message assistantMessage(const QString &content, const QString &modelName, const std::optional<QString> &error,
                         const std::optional<Persona> &persona)
{
    Message message;
    message.id = QUuid::createUuid();
    message.role = MessageRole::Assistant;
    message.content = content;
    message.timestamp = QDateTime::currentDateTime();
    message.modelName = modelName;
    message.error = error;
    if (persona)
        message.personaId = persona->id;
    return message;
}
}

ChatStreamingController::ChatStreamingController(ChatViewModel &viewModel, PersonaManager &personas, QObject *parent)
    : QObject(parent),
      m_viewModel(&viewModel),
      m_personas(personas)
{
    // An empty clock installs the default steady clock.
    setClock({});
}

ChatStreamingController::~ChatStreamingController()
{
    // Raising the generation first makes any callback still queued for the task treat it as stale.
    ++m_streamGeneration;
    if (m_streamingTask)
        cancel(*m_streamingTask);
}

void ChatStreamingController::setClock(Clock clock)
{
    // Steady-clock time in nanoseconds unless a clock is supplied, so tests can control the pace.
    m_clock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now().time_since_epoch(); });
}

void ChatStreamingController::startStreaming()
{
    if (!m_viewModel)
        return;
    // Without a configured service, a fixed answer carrying notConfiguredError is appended and
    // nothing is requested.
    if (!m_viewModel->openAIService().isConfigured()) {
        appendNotConfiguredAnswer();
        return;
    }
    const std::optional<Persona> persona = m_personas.selectedPersona();
    auto task = std::make_shared<ChatStreamingTask>();
    // The history is taken before the placeholder is appended, so the request never includes the
    // empty answer.
    task->history = m_viewModel->messages();
    task->systemPrompt = persona ? persona->prompt : QString();
    m_viewModel->setIsProcessing(true);
    const Message placeholder =
        assistantMessage(QString(), m_viewModel->openAIService().currentModel(), std::nullopt, persona);
    m_viewModel->appendMessage(placeholder);
    task->placeholderId = placeholder.id;
    // After the append, the placeholder is last: with 4 messages before it, its position is 4.
    task->placeholderPosition = m_viewModel->messages().size() - 1;
    task->generation = ++m_streamGeneration;
    // A running older task is not cancelled: it sees the new generation and ends without writing.
    m_streamingTask = task;
    // The pace counts from the start, so a first chunk that arrives sooner than one interval is
    // held back.
    task->lastWrite = now();
    convertHistory(task);
}

void ChatStreamingController::appendNotConfiguredAnswer()
{
    m_viewModel->setIsProcessing(true);
    m_viewModel->appendMessage(assistantMessage(notConfiguredText, m_viewModel->openAIService().currentModel(),
                                                notConfiguredError, m_personas.selectedPersona()));
    m_viewModel->setIsProcessing(false);
}

void ChatStreamingController::convertHistory(const TaskPointer &task)
{
    auto *watcher = new QFutureWatcher<QList<ChatMessage>>(this);
    task->conversion = watcher;
    // The lambda holds the task's shared pointer, keeping the task alive until the conversion
    // ends.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, task, watcher] {
        watcher->deleteLater();
        sendRequest(task);
    });
    watcher->setFuture(OpenAIMessageConverter::convertInBackground(task->history, task->systemPrompt));
}

void ChatStreamingController::sendRequest(const TaskPointer &task)
{
    const QList<ChatMessage> messages = task->conversion->result();
    task->conversion.clear();
    task->history.clear();
    // The history is cleared either way to free it; a stale task ends without requesting anything.
    if (!m_viewModel || !isCurrent(*task)) {
        // Superseded while converting: nobody waits for this answer, so it is not requested.
        endTask(task);
        return;
    }
    ChatStream *stream = m_viewModel->openAIService().startStreamingChat(messages);
    // Reparenting ties the stream's lifetime to the controller.
    stream->setParent(this);
    task->stream = stream;
    connect(stream, &ChatStream::chunk, this,
            [this, task](const ChatCompletionChunk &chunk) { receiveChunk(task, chunk); });
    connect(stream, &ChatStream::finished, this, [this, task] { endTask(task); });
    connect(stream, &ChatStream::failed, this,
            [this, task](const OpenAIServiceError &error) { failTask(task, error); });
}

void ChatStreamingController::receiveChunk(const TaskPointer &task, const ChatCompletionChunk &chunk)
{
    // A stale task is released as soon as its stream delivers anything, and write drops the text.
    if (!isCurrent(*task)) {
        endTask(task);
        return;
    }
    // Chunks without content, such as role-only and final chunks, change nothing.
    if (!chunk.content)
        return;
    task->pendingText += *chunk.content;
    const std::chrono::nanoseconds time = now();
    // If writeIntervalFor returns 50 ms and the last write was 80 ms ago, the text goes in now; if
    // it was 20 ms ago, a timer is set for the remaining 30 ms.
    if (time - task->lastWrite >= StreamingPace::writeIntervalFor(task->writtenLength)) {
        write(*task);
        task->lastWrite = time;
        return;
    }
    scheduleWrite(task, time);
}

void ChatStreamingController::scheduleWrite(const TaskPointer &task, std::chrono::nanoseconds time)
{
    // Text that came within the interval waits for the interval to end, not for the next chunk: a
    // provider that pauses (a reasoning model, a slow local server) may send none for a long while.
    if (task->writeDue)
        return;
    task->writeDue = true;
    const std::chrono::nanoseconds interval = StreamingPace::writeIntervalFor(task->writtenLength);
    // The clamp keeps the delay between zero and one interval; rounding up to whole milliseconds
    // keeps the timer from firing just short of the interval.
    const std::chrono::nanoseconds remaining = std::clamp<std::chrono::nanoseconds>(interval - (time - task->lastWrite), {}, interval);
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(remaining), Qt::PreciseTimer, this, [this, task] {
        task->writeDue = false;
        // The task has ended, or a write triggered by a chunk has already taken the text.
        if (task->finished || task->pendingText.isEmpty())
            return;
        const std::chrono::nanoseconds time = now();
        // A chunk may have written meanwhile and moved lastWrite, so the wait starts over.
        if (time - task->lastWrite < StreamingPace::writeIntervalFor(task->writtenLength))
            return scheduleWrite(task, time);
        write(*task);
        task->lastWrite = time;
    });
}

void ChatStreamingController::endTask(const TaskPointer &task)
{
    // Leftover text is flushed first; only the current task clears the processing flag, so a stale
    // one cannot end a newer answer's busy state.
    write(*task);
    if (m_viewModel && isCurrent(*task))
        m_viewModel->setIsProcessing(false);
    release(*task);
}

void ChatStreamingController::failTask(const TaskPointer &task, const OpenAIServiceError &error)
{
    write(*task);
    const bool current = m_viewModel && isCurrent(*task);
    // The stream is released before the error is shown, so no further signal can arrive.
    release(*task);
    if (!current)
        return;
    const QString description = error.description();
    // The description may quote the provider's answer: it goes into the message, not the log.
    qCInfo(lcChatStreamingController) << "Answer failed, error kind" << int(error.kind());
    // The user may have removed the placeholder; the processing flag is cleared even then.
    if (const qsizetype index = placeholderIndex(*task); index >= 0) {
        m_viewModel->updateMessage(index, [&description](Message &message) {
            message.content = QStringLiteral("Error: ") + description;
            message.error = description;
        });
        m_viewModel->setErrorMessage(description);
    }
    m_viewModel->setIsProcessing(false);
}

void ChatStreamingController::write(ChatStreamingTask &task)
{
    // The exchange empties pendingText even when nothing is written, so text belonging to a stale
    // task is dropped.
    const QString text = std::exchange(task.pendingText, QString());
    if (text.isEmpty() || !m_viewModel || !isCurrent(task))
        return;
    task.writtenLength += text.size();
    if (const qsizetype index = placeholderIndex(task); index >= 0)
        m_viewModel->updateMessage(index, [&text](Message &message) { message.content += text; });
}

void ChatStreamingController::stopStreaming()
{
    const TaskPointer task = std::exchange(m_streamingTask, nullptr);
    // A regenerate that has not run yet also counts as running, but it has no placeholder, so
    // settling it does nothing.
    const bool wasRunning = task && !task->finished;
    // Everything received is kept: text still waiting for its write goes in while the answer is current.
    if (wasRunning)
        write(*task);
    // The generation is raised after the flush, so that last write still counts as current.
    ++m_streamGeneration;
    if (task)
        cancel(*task);
    if (!m_viewModel)
        return;
    if (wasRunning)
        settleStoppedAnswer(*task);
    m_viewModel->setIsProcessing(false);
}

void ChatStreamingController::settleStoppedAnswer(const ChatStreamingTask &task)
{
    const qsizetype index = placeholderIndex(task);
    if (index < 0)
        return;
    // A partial answer is kept and marked truncated.
    if (!m_viewModel->messages().at(index).content.isEmpty()) {
        m_viewModel->updateMessage(index, [](Message &message) { message.wasTruncated = true; });
        return;
    }
    m_viewModel->removeMessage(index);
    // An empty answer is removed. If a user message came right before it, that question goes back
    // into the input field with its attachments, so it can be sent again.
    if (index == 0 || m_viewModel->messages().at(index - 1).role != MessageRole::User)
        return;
    const Message question = m_viewModel->messages().at(index - 1);
    m_viewModel->removeMessage(index - 1);
    m_viewModel->setNewMessageText(question.content);
    m_viewModel->attachments().restore(question);
}

bool ChatStreamingController::regenerate(const QUuid &messageId)
{
    if (!m_viewModel || regenerableIndex(messageId) < 0)
        return false;
    const TaskPointer previous = std::exchange(m_streamingTask, nullptr);
    auto task = std::make_shared<ChatStreamingTask>();
    // The new generation is taken before the old task is cancelled, so no callback of the old task
    // sees itself as current.
    task->generation = ++m_streamGeneration;
    if (previous)
        cancel(*previous);
    // The restart is the current task: a stop before it runs cancels it.
    m_streamingTask = task;
    m_viewModel->setIsProcessing(true);
    // Queued, so the restart runs after the current event; a stop in between marks the task
    // finished and the restart does nothing.
    QMetaObject::invokeMethod(this, [this, task, messageId] { runRegenerate(task, messageId); }, Qt::QueuedConnection);
    return true;
}

void ChatStreamingController::runRegenerate(const TaskPointer &task, const QUuid &messageId)
{
    if (task->finished || !isCurrent(*task))
        return;
    // startStreaming makes a new task, so this one is marked finished and dropped here.
    task->finished = true;
    m_streamingTask.reset();
    if (!m_viewModel)
        return;
    // The conversation may have changed since the request; the answer must still follow its question.
    const qsizetype index = regenerableIndex(messageId);
    if (index < 0) {
        m_viewModel->setIsProcessing(false);
        return;
    }
    // The messages before the answer are kept: an answer at index 5 leaves indices 0 to 4, ending
    // with its question, which startStreaming answers again.
    m_viewModel->setMessages(m_viewModel->messages().first(index));
    startStreaming();
}

bool ChatStreamingController::isCurrent(const ChatStreamingTask &task) const
{
    return task.generation == m_streamGeneration;
}

qsizetype ChatStreamingController::placeholderIndex(const ChatStreamingTask &task) const
{
    // A regenerate task has no placeholder.
    if (task.placeholderId.isNull())
        return -1;
    const QList<Message> &messages = m_viewModel->messages();
    const qsizetype remembered = task.placeholderPosition;
    if (remembered >= 0 && remembered < messages.size() && messages.at(remembered).id == task.placeholderId)
        return remembered;
    return m_viewModel->indexOfMessage(task.placeholderId);
}

qsizetype ChatStreamingController::regenerableIndex(const QUuid &messageId) const
{
    const QList<Message> &messages = m_viewModel->messages();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).id != messageId || messages.at(i).role != MessageRole::Assistant)
            continue;
        // Only the first assistant message with this id is considered, and only when a user
        // message comes right before it.
        return i > 0 && messages.at(i - 1).role == MessageRole::User ? i : -1;
    }
    return -1;
}

void ChatStreamingController::cancel(ChatStreamingTask &task)
{
    if (task.conversion) {
        // The conversion cannot be interrupted; its result is dropped.
        task.conversion->disconnect();
        task.conversion->deleteLater();
    }
    release(task);
}

void ChatStreamingController::release(ChatStreamingTask &task)
{
    task.finished = true;
    task.history.clear();
    if (task.stream) {
        // Disconnecting before the abort keeps the handlers from seeing any signal the stream
        // might still emit.
        task.stream->disconnect();
        task.stream->abort();
        task.stream->deleteLater();
        task.stream.clear();
    }
}
