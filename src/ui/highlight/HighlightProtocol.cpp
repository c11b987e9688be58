/*
 * Frames requests and replies as a 4-byte big-endian payload length followed by a QDataStream
 * payload at a fixed stream version. takeFrame cuts whole frames off the front of a receive
 * buffer. The read functions decode a payload and reject it on any stream error or leftover bytes.
 * A reply carries markup only when a flag says so, and its scope parents and run bounds are
 * checked before they are accepted.
 */
#include "ui/highlight/HighlightProtocol.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace {

// Pinned so that both ends encode the same way, whatever their library's default version.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
constexpr qsizetype headerBytes = sizeof(quint32);

template <typename Write>
QByteArray framed(Write write)
{
    // Reserves the header; the stream appends the payload after it, and the length is written into
    // the header once the payload size is known.
    QByteArray bytes(headerBytes, Qt::Uninitialized);
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        stream.setVersion(streamVersion);
        write(stream);
    }
    // The length excludes the header: a payload of 10 bytes gives the header 00 00 00 0A.
    qToBigEndian(quint32(bytes.size() - headerBytes), bytes.data());
    return bytes;
}

template <typename Read>
bool readAll(const QByteArray &payload, Read read)
{
    QDataStream stream(payload);
    stream.setVersion(streamVersion);
    read(stream);
    // The payload must decode without error and be used up exactly, so trailing bytes reject it.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

} // namespace

QByteArray HighlightProtocol::frame(const Request &request)
{
    return framed([&](QDataStream &stream) { stream << request.id << request.code << request.language; });
}

QByteArray HighlightProtocol::frame(const Reply &reply)
{
    return framed([&](QDataStream &stream) {
        // The flag comes before the markup, so a reply with no markup carries only its id and
        // false.
        stream << reply.id << bool(reply.markup);
        if (!reply.markup)
            return;
        const HighlightMarkup &markup = *reply.markup;
        // Counts go out as quint32 and indexes as qint32, which readReply reads back in that
        // order.
        stream << markup.text << quint32(markup.scopes.size());
        for (const HighlightMarkup::Scope &scope : markup.scopes)
            stream << scope.classes << qint32(scope.parent);
        stream << quint32(markup.runs.size());
        for (const HighlightMarkup::Run &run : markup.runs)
            stream << qint32(run.start) << qint32(run.length) << qint32(run.scope);
    });
}

HighlightProtocol::Take HighlightProtocol::takeFrame(QByteArray &buffer, QByteArray &payload)
{
    // Fewer than 4 bytes can't hold a header yet.
    if (buffer.size() < headerBytes)
        return Take::Incomplete;
    const qsizetype length = qFromBigEndian<quint32>(buffer.constData());
    // An oversized length is refused from the header alone, before its bytes arrive.
    if (length > maxFrameBytes)
        return Take::Broken;
    if (buffer.size() < headerBytes + length)
        return Take::Incomplete;
    // Removes only this frame, so the bytes of later frames stay in the buffer for the next call.
    payload = buffer.mid(headerBytes, length);
    buffer.remove(0, headerBytes + length);
    return Take::Taken;
}

std::optional<HighlightProtocol::Request> HighlightProtocol::readRequest(const QByteArray &payload)
{
    Request request;
    if (!readAll(payload, [&](QDataStream &stream) { stream >> request.id >> request.code >> request.language; }))
        return std::nullopt;
    return request;
}

std::optional<HighlightProtocol::Reply> HighlightProtocol::readReply(const QByteArray &payload)
{
    Reply reply;
    const bool read = readAll(payload, [&](QDataStream &stream) {
        bool highlighted = false;
        stream >> reply.id >> highlighted;
        if (!highlighted)
            return;
        HighlightMarkup markup;
        quint32 count = 0;
        stream >> markup.text >> count;
        // Every count is checked against what is left, so a broken count never reserves gigabytes.
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            HighlightMarkup::Scope scope;
            qint32 parent = -1;
            stream >> scope.classes >> parent;
            // A parent must be -1 or an earlier scope, so every chain of parents ends at -1.
            if (parent < -1 || parent >= qint32(i))
                return stream.setStatus(QDataStream::ReadCorruptData);
            scope.parent = parent;
            markup.scopes.append(std::move(scope));
        }
        // If the loop stopped on an error, the status stays set, and readAll rejects the payload.
        stream >> count;
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            qint32 start = 0;
            qint32 length = 0;
            qint32 scope = -1;
            stream >> start >> length >> scope;
            // Written as start > size - length rather than start + length > size, so that large
            // values can't overflow; the run must lie within the text and name an existing scope
            // or -1.
            if (start < 0 || length < 0 || start > markup.text.size() - length || scope < -1
                || scope >= markup.scopes.size())
                return stream.setStatus(QDataStream::ReadCorruptData);
            markup.runs.append({start, length, scope});
        }
        reply.markup = std::move(markup);
    });
    if (!read)
        return std::nullopt;
    return reply;
}
