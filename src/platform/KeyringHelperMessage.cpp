/*
 * Converts keyring requests and replies to QDataStream byte messages and back, and frames each
 * message with a four-byte big-endian length. A sender encodes, then frames. A receiver reads
 * lengthBytes, learns from framedLength how many bytes follow, then decodes them. Each decoder
 * returns nullopt for input above maximumBytes, a wrong tag, a short message, trailing bytes or an
 * enum value out of range.
 */
#include "platform/KeyringHelperMessage.h"

#include <QDataStream>
#include <QIODevice>

namespace KeyringHelperMessage {

namespace {

constexpr quint32 requestTag = 0x4b4b5131; // "KKQ1"
constexpr quint32 replyTag = 0x4b4b5231;   // "KKR1"

// Both ends pin the same stream version, so the byte layout of QString, QByteArray and bool does
// not change with the running Qt's default.
QDataStream &setUp(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_4);
    return stream;
}

}

QByteArray frame(const QByteArray &message)
{
    const quint32 length = quint32(message.size());
    QByteArray framed;
    // Shifts of 24, 16, 8 and 0 put the most significant byte first: a 300-byte message starts 00
    // 00 01 2C.
    framed.reserve(lengthBytes + message.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        framed.append(char((length >> shift) & 0xff));
    return framed + message;
}

qsizetype framedLength(const QByteArray &frameStart)
{
    quint32 length = 0;
    // This is the inverse of frame(). The caller must pass at least lengthBytes bytes, since at()
    // is not bounds-checked here.
    for (int i = 0; i < lengthBytes; ++i)
        length = (length << 8) | quint8(frameStart.at(i));
    return qsizetype(length);
}

QByteArray encode(const Request &request)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    setUp(stream) << requestTag << quint8(request.operation) << request.service << request.account << request.secret;
    return bytes;
}

std::optional<Request> decodeRequest(const QByteArray &bytes)
{
    // The size is checked before any parsing.
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    QDataStream stream(bytes);
    quint32 tag = 0;
    quint8 operation = 0;
    Request request;
    setUp(stream) >> tag >> operation >> request.service >> request.account >> request.secret;
    // Reading past the end sets a non-Ok status, which catches a short message. atEnd() rejects
    // extra bytes. Only operations 1 to 3 pass.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || tag != requestTag
        || operation < quint8(Operation::Store) || operation > quint8(Operation::Clear))
        return std::nullopt;
    request.operation = Operation(operation);
    return request;
}

QByteArray encode(const SecretStore::Lookup &reply)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The secret is always written, as an empty array when absent, and the flag before it keeps
    // "no secret" apart from an empty one.
    setUp(stream) << replyTag << reply.status.ok << qint32(reply.status.code) << qint32(reply.status.failure)
                  << reply.secret.has_value() << reply.secret.value_or(QByteArray());
    return bytes;
}

std::optional<SecretStore::Lookup> decodeReply(const QByteArray &bytes)
{
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    QDataStream stream(bytes);
    quint32 tag = 0;
    SecretStore::Lookup reply;
    qint32 code = 0;
    qint32 failure = 0;
    bool hasSecret = false;
    QByteArray secret;
    setUp(stream) >> tag >> reply.status.ok >> code >> failure >> hasSecret >> secret;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || tag != replyTag
        || failure < qint32(SecretStore::Failure::None) || failure > qint32(SecretStore::Failure::Other))
        return std::nullopt;
    reply.status.code = code;
    reply.status.failure = SecretStore::Failure(failure);
    if (hasSecret)
        reply.secret = secret;
    return reply;
}

}
