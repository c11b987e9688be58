#include "engine/ChatStream.h"

#include "engine/SliceScheduler.h"
#include "engine/StreamingPace.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// Enough of a body without events to find the error object or the kind of page it is.
constexpr qsizetype keptStartBytes = 64 * 1024;

// Nothing but blank lines and the lines of an event stream that carry no data (comments, event names,
// identifiers, retry times).
bool holdsNoData(const QByteArray &body)
{
    const QList<QByteArray> lines = body.split('\n');
    return std::all_of(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        const QByteArray bare = line.trimmed();
        return bare.isEmpty() || bare.startsWith(':') || bare.startsWith("event:") || bare.startsWith("id:")
            || bare.startsWith("retry:");
    });
}
}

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
            if (!m_sawEvent && m_start.size() < keptStartBytes)
                m_start += more.left(keptStartBytes - m_start.size());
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
    if (!m_sawEvent) {
        fail(OpenAIServiceError::apiError(withoutEvents()));
        return true;
    }
    markDone();
    Q_EMIT finished();
    return true;
}

bool ChatStream::handleLine(QByteArrayView line)
{
    if (!line.startsWith("data:"))
        return true;
    if (!m_sawEvent) {
        m_sawEvent = true;
        m_start = QByteArray();
    }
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

QString ChatStream::withoutEvents() const
{
    // An error object in place of the stream (some providers answer a refusal with status 200).
    if (const QString message = ChatCompletionChunk::providerError(m_start.trimmed()); !message.isEmpty())
        return message;
    if (holdsNoData(m_start))
        return QStringLiteral("The provider ended its answer without sending anything.");
    if (m_start.startsWith("\x1f\x8b"))
        return QStringLiteral("The provider's answer could not be read as a stream of events: it came compressed "
                              "(gzip) without saying so. A proxy or server in between may pass the provider's "
                              "compressed answer on as it is.");
    const QByteArray &type = mediaType();
    if (type == "text/html" || type == "application/xhtml+xml")
        return QStringLiteral("The provider answered with a web page (%1), not a stream of events. A network's "
                              "sign-in page, or a base URL that leads to a website, can cause this.")
            .arg(QString::fromLatin1(type));
    // The type is the server's text: only a plain one is quoted.
    static const QRegularExpression plainType(QStringLiteral("^[a-z0-9][a-z0-9.+-]{0,40}/[a-z0-9][a-z0-9.+-]{0,60}$"));
    if (!type.isEmpty() && type != "text/event-stream") {
        const QString named = QString::fromLatin1(type);
        return plainType.match(named).hasMatch()
            ? QStringLiteral("The provider answered with %1 content, not a stream of events.").arg(named)
            : QStringLiteral("The provider answered with content of another type, not a stream of events.");
    }
    return QStringLiteral("The provider's answer could not be read as a stream of events.");
}
