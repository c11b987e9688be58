#pragma once

#include <QByteArrayView>

// Writes a whole buffer to a file descriptor: a write that an interruption stops is made again, and one
// that takes fewer bytes than offered is followed by another for the rest. Used by Kivo and by its helper
// processes alike, so it needs nothing beyond Qt Core and the C library.
class DescriptorWriter {
public:
    // 0 once every byte is written, otherwise the error that stopped it (EIO when a write took nothing).
    // A socket whose other end is gone gives EPIPE, never the signal that would end the process.
    static int writeAll(int descriptor, QByteArrayView bytes);
};
