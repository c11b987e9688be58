#pragma once

#include <QFuture>

// Hands the memory that the C library keeps after large frees (a long conversation closed) back to the
// system, so that the resident size falls again. The C library walks every free block for that, which
// takes a second after a long conversation: it runs on a pool thread, never on the caller's.
class MemoryTrim {
public:
    // Starts handing the freed memory back, unless that is already under way; finished when done.
    static QFuture<void> releaseFreedMemory();
};
