// Kivo's keyring helper: makes Secret Service calls for Kivo, so that libsecret, GIO and their D-Bus
// connection live here, never in Kivo. Kivo starts it at its first call with a socket as its standard
// input and output and sends each call as a request (KeyringHelperMessage); the helper answers each and
// ends when Kivo's side closes, or when no call has come for a few seconds.
#include "platform/DescriptorWriter.h"
#include "platform/KeyringHelperMessage.h"
#include "platform/SecretStore.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int idleMilliseconds = 5000;

enum class Read { Complete, Ended };

// Reads exactly size bytes; Ended at the end of input, after an error, or when nothing comes in time
// while waiting for a new request (firstWait).
Read readExactly(QByteArray &bytes, qsizetype size, bool firstWait)
{
    bytes.clear();
    char buffer[4096];
    while (bytes.size() < size) {
        if (firstWait && bytes.isEmpty()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&input, 1, idleMilliseconds);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return Read::Ended;
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, size_t(std::min<qsizetype>(qsizetype(sizeof buffer), size - bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Read::Ended;
        bytes.append(buffer, got);
    }
    return Read::Complete;
}

}

int main()
{
    QByteArray length;
    QByteArray message;
    while (readExactly(length, KeyringHelperMessage::lengthBytes, true) == Read::Complete) {
        const qsizetype size = KeyringHelperMessage::framedLength(length);
        if (size > KeyringHelperMessage::maximumBytes || readExactly(message, size, false) != Read::Complete)
            return 2;
        const std::optional<KeyringHelperMessage::Request> request = KeyringHelperMessage::decodeRequest(message);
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
        const QByteArray answer = KeyringHelperMessage::frame(KeyringHelperMessage::encode(reply));
        if (DescriptorWriter::writeAll(STDOUT_FILENO, answer) != 0)
            return 1;
    }
    return 0;
}
