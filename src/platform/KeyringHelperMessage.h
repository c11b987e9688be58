#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What Kivo and its keyring helper (the short-lived process that makes the Secret Service calls, so that
// libsecret and GIO are never mapped into Kivo) tell each other: one request on the helper's standard
// input, one reply on its standard output. Both ends are built from the same source.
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

QByteArray encode(const Request &request);
std::optional<Request> decodeRequest(const QByteArray &bytes);

QByteArray encode(const SecretStore::Lookup &reply);
std::optional<SecretStore::Lookup> decodeReply(const QByteArray &bytes);

}
