#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What Kivo and its keyring helper (the process that makes the Secret Service calls, so that libsecret and
// GIO are never mapped into Kivo) tell each other: requests on the helper's standard input, a reply to
// each on its standard output, each message framed by its length. Both ends are built from the same source.
namespace KeyringHelperMessage {

enum class Operation : quint8 { Store = 1, Lookup = 2, Clear = 3 };

struct Request {
    Operation operation = Operation::Lookup;
    QString service;
    QString account;
    QByteArray secret; // only for Store
};

// Requests and replies are a few hundred bytes; anything larger is not one of ours.
constexpr qsizetype maximumBytes = 1 << 20;

// A frame: the message's length (4 bytes, most significant first), then the message.
constexpr qsizetype lengthBytes = 4;
QByteArray frame(const QByteArray &message);
// The length a frame's first lengthBytes announce.
qsizetype framedLength(const QByteArray &frameStart);

QByteArray encode(const Request &request);
std::optional<Request> decodeRequest(const QByteArray &bytes);

QByteArray encode(const SecretStore::Lookup &reply);
std::optional<SecretStore::Lookup> decodeReply(const QByteArray &bytes);

}
