// Kivo's keyring helper: makes one Secret Service call for Kivo and ends. Kivo starts it for each call
// with a socket as its standard input and output, writes the request and shuts its side for writing,
// and reads the reply (KeyringHelperMessage). libsecret, GIO and their D-Bus connection live and end
// here, never in Kivo.
#include "platform/KeyringHelperMessage.h"
#include "platform/SecretStore.h"

#include <cerrno>

#include <unistd.h>

namespace {

QByteArray readRequest()
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || bytes.size() + got > KeyringHelperMessage::maximumBytes)
            return bytes;
        bytes.append(buffer, got);
    }
}

bool writeAll(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += put;
    }
    return true;
}

}

int main()
{
    const std::optional<KeyringHelperMessage::Request> request = KeyringHelperMessage::decodeRequest(readRequest());
    if (!request)
        return 2;
    const SecretStore store(request->service, SecretStore::Where::ThisProcess);
    SecretStore::Lookup reply;
    switch (request->operation) {
    case KeyringHelperMessage::Operation::Store:
        reply.status = store.store(request->account, request->secret);
        break;
    case KeyringHelperMessage::Operation::Lookup:
        reply = store.lookup(request->account);
        break;
    case KeyringHelperMessage::Operation::Clear:
        reply.status = store.clear(request->account);
        break;
    }
    return writeAll(KeyringHelperMessage::encode(reply)) ? 0 : 1;
}
