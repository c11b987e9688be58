/*
 * Loops write or send until every byte is out, retrying interrupted calls and returning the errno
 * value that stopped it.
 */
#include "platform/DescriptorWriter.h"

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int DescriptorWriter::writeAll(int descriptor, QByteArrayView bytes)
{
    struct stat status {};
    // Sockets go through send with MSG_NOSIGNAL so a vanished peer gives EPIPE; if fstat fails,
    // plain write is used.
    const bool socket = ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
    while (!bytes.isEmpty()) {
        const ssize_t written = socket ? ::send(descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL)
                                       : ::write(descriptor, bytes.data(), size_t(bytes.size()));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        bytes = bytes.sliced(written);
    }
    return 0;
}
