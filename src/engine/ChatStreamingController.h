#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

struct ChatCompletionChunk;
class ChatViewModel;
class OpenAIServiceError;
class PersonaManager;
struct ChatStreamingTask;

// Streams the assistant's answers into the conversation of a ChatViewModel. Main thread only.
//
// At most one answer is current, identified by a generation number that every start, stop and
// regenerate raises; a task writes into the conversation only while its generation is current, so a
// superseded task can finish quietly. Arriving text is copied into the answer at most once per
// StreamingPace::writeIntervalFor() the text so far (on a monotonic clock): at once when the interval since the last write has passed,
// otherwise when it does, whether or not more text follows; and once more at the end or the stop.
class ChatStreamingController : public QObject {
    Q_OBJECT
public:
    // Monotonic time; tests inject their own.
    using Clock = std::function<std::chrono::nanoseconds()>;

    static inline const QString notConfiguredText =
        QStringLiteral("OpenAI API is not configured. Please add your API key in Settings.");
    static inline const QString notConfiguredError = QStringLiteral("API not configured");

    // Reads the selected persona of personas at every start.
    ChatStreamingController(ChatViewModel &viewModel, PersonaManager &personas, QObject *parent = nullptr);
    ~ChatStreamingController() override;

    void setClock(Clock clock);

    // Appends the assistant's placeholder and starts its answer (or, without a configured chat
    // service, appends the fixed not-configured answer). Returns without waiting for the answer.
    void startStreaming();
    // Ends the current answer at once: all its text received so far stays, marked truncated; an answer that got
    // no text is removed with its question, which goes back to the input with its attachments.
    // Only the answer this stop ends is touched. Clears isProcessing.
    void stopStreaming();
    // Replaces the assistant message and everything after it with a new answer to the question
    // before it, on the next event-loop turn. False (nothing changes) unless messageId names an
    // assistant message that follows a user message.
    bool regenerate(const QUuid &messageId);

    // Test seam: how many starts, stops and regenerates there were, which tests read to see that an answer was
    // ended or superseded.
    qint64 streamGeneration() const { return m_streamGeneration; }

private:
    using TaskPointer = std::shared_ptr<ChatStreamingTask>;

    std::chrono::nanoseconds now() const { return m_clock(); }
    void appendNotConfiguredAnswer();
    void convertHistory(const TaskPointer &task);
    void sendRequest(const TaskPointer &task);
    void receiveChunk(const TaskPointer &task, const ChatCompletionChunk &chunk);
    // Writes what is pending once the write interval that began at the last write has passed.
    void scheduleWrite(const TaskPointer &task, std::chrono::nanoseconds time);
    void endTask(const TaskPointer &task);
    void failTask(const TaskPointer &task, const OpenAIServiceError &error);
    void write(ChatStreamingTask &task);
    void runRegenerate(const TaskPointer &task, const QUuid &messageId);
    void settleStoppedAnswer(const ChatStreamingTask &task);
    bool isCurrent(const ChatStreamingTask &task) const;
    // Index of the task's placeholder in the conversation, or -1.
    qsizetype placeholderIndex(const ChatStreamingTask &task) const;
    // Position of an assistant message that follows a user message, or -1.
    qsizetype regenerableIndex(const QUuid &messageId) const;
    static void cancel(ChatStreamingTask &task);
    static void release(ChatStreamingTask &task);

    QPointer<ChatViewModel> m_viewModel;
    PersonaManager &m_personas;
    TaskPointer m_streamingTask;
    qint64 m_streamGeneration = 0;
    Clock m_clock;
};
