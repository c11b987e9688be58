#include "engine/ChatStream.h"

#include <QElapsedTimer>

namespace {
// Longest stretch of line handling before control goes back to the event loop.
constexpr qint64 sliceMilliseconds = 2;
// Bytes taken from the network reply at a time.
constexpr qint64 readSize = 64 * 1024;
}

ChatStream::ChatStream(QObject *parent)
    : ChatExchange(parent)
{
}

void ChatStream::bodyAvailable()
{
    // Lines are handled only from the queue: at most one slice per pass of the event loop.
    if (!m_processingScheduled)
        scheduleProcessing();
}

void ChatStream::scheduleProcessing()
{
    m_processingScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] {
            m_processingScheduled = false;
            processLines();
        },
        Qt::QueuedConnection);
}

void ChatStream::processLines()
{
    QElapsedTimer slice;
    slice.start();
    while (!isDone()) {
        const std::optional<QByteArrayView> line = m_reader.nextLine();
        if (!line) {
            if (m_reader.lineTooLong()) {
                fail(OpenAIServiceError::apiError(
                    QStringLiteral("The provider sent a line longer than %1 MiB; the answer was stopped.")
                        .arg(SseLineReader::maxLineBytes / (1024 * 1024))));
                return;
            }
            const QByteArray more = readBody(readSize);
            if (more.isEmpty())
                break;
            m_reader.append(more);
            continue;
        }
        if (!handleLine(*line))
            return;
        if (slice.elapsed() >= sliceMilliseconds) {
            scheduleProcessing();
            return;
        }
    }
    if (isDone() || !bodyFinished())
        return;
    if (const std::optional<QByteArray> last = m_reader.takeRemainder(); last && !handleLine(*last))
        return;
    markDone();
    Q_EMIT finished();
}

bool ChatStream::handleLine(QByteArrayView line)
{
    if (!line.startsWith("data:"))
        return true;
    const QByteArrayView payload = line.sliced(5);
    if (payload.trimmed() == "[DONE]")
        return true;
    const std::optional<ChatCompletionChunk> decoded = ChatCompletionChunk::decode(payload);
    if (!decoded) {
        const QString message = ChatCompletionChunk::providerError(payload);
        fail(OpenAIServiceError::apiError(
            message.isEmpty() ? QStringLiteral("The provider sent a chunk that could not be decoded.") : message));
        return false;
    }
    Q_EMIT chunk(*decoded);
    return !isDone();
}
