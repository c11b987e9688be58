#include "engine/ChatStream.h"

#include "engine/SliceScheduler.h"
#include "engine/StreamingPace.h"

ChatStream::ChatStream(QObject *parent)
    : ChatExchange(parent)
{
}

void ChatStream::bodyAvailable()
{
    // Lines are handled only in SliceScheduler's passes, a slice of each pass, beside the rest of the work
    // done on the GUI thread in slices.
    SliceScheduler &scheduler = SliceScheduler::instance();
    if (!scheduler.isScheduled(this))
        scheduler.schedule(this, SliceScheduler::Stream, [this](QDeadlineTimer deadline) { return processLines(deadline); });
}

bool ChatStream::processLines(QDeadlineTimer deadline)
{
    for (bool first = true; !isDone(); first = false) {
        if (!first && deadline.hasExpired())
            return false; // the rest in the next pass
        const std::optional<QByteArrayView> line = m_reader.nextLine();
        if (!line) {
            if (m_reader.lineTooLong()) {
                fail(OpenAIServiceError::apiError(
                    QStringLiteral("The provider sent a line longer than %1 MiB; the answer was stopped.")
                        .arg(SseLineReader::maxLineBytes / (1024 * 1024))));
                return true;
            }
            const QByteArray more = readBody(StreamingPace::readBytes);
            if (more.isEmpty())
                break;
            m_reader.append(more);
            continue;
        }
        if (!handleLine(*line))
            return true;
    }
    if (isDone() || !bodyFinished())
        return true;
    if (const std::optional<QByteArray> last = m_reader.takeRemainder(); last && !handleLine(*last))
        return true;
    markDone();
    Q_EMIT finished();
    return true;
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
