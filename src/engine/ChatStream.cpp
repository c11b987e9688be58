#include "engine/ChatStream.h"

#include <QElapsedTimer>

namespace {
// Longest stretch of line handling before control goes back to the event loop.
constexpr qint64 sliceMilliseconds = 4;
}

ChatStream::ChatStream(QObject *parent)
    : ChatExchange(parent)
{
}

void ChatStream::bodyReceived(const QByteArray &data)
{
    m_reader.append(data);
    if (!m_processingScheduled)
        processLines();
}

void ChatStream::bodyEnded()
{
    m_bodyEnded = true;
    if (!m_processingScheduled)
        processLines();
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
        if (!line)
            break;
        if (!handleLine(*line))
            return;
        if (slice.elapsed() >= sliceMilliseconds) {
            scheduleProcessing();
            return;
        }
    }
    if (isDone() || !m_bodyEnded)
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
        fail(OpenAIServiceError::apiError(QStringLiteral("The provider sent a chunk that could not be decoded.")));
        return false;
    }
    Q_EMIT chunk(*decoded);
    return !isDone();
}
