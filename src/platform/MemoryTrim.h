#pragma once

#include <QDeadlineTimer>
#include <QFuture>

// Hands the memory that the C library keeps after large frees (a long conversation closed) back to the
// system, so that the resident size falls again. The C library walks every free block for that, which
// takes a second after a long conversation: it runs on a pool thread, never on the caller's.
class MemoryTrim {
public:
    // Sets the C library's allocator up for a long-running app with bursts of large, short-lived data
    // (an answer's text, its parses and layouts): blocks of 128 KB and more are mapped on their own and
    // go back to the system when freed (the library otherwise raises that bound to the largest block
    // freed, up to 32 MB, after which such blocks come from the heap, among small ones that outlive them
    // and keep their pages), and two arenas serve all threads (one per thread that allocates, up to
    // eight per processor, each keeps its own freed pages). Called once at the start of main(), before
    // any thread.
    static void setUpAllocator();

    // Starts handing the freed memory back, unless that is already under way; finished when done.
    static QFuture<void> releaseFreedMemory();

    // Has the C library put the blocks freed since the last call in order, a bounded number at a time, until
    // the deadline (one batch at least); true once none were left. The library sorts freed blocks only when
    // an allocation it cannot serve at once asks for a block: after a long conversation was laid out (a
    // hundred thousand blocks and more freed), the next few hundred such allocations each sorted their share,
    // and whatever the user did next (opening the find bar) waited for it. Called from the calling thread's
    // idle time, it does that work there instead, in pieces of a few milliseconds. (A request is also slower
    // in a heap cut into many pieces: the caller bounds how often it calls this.)
    static bool sortFreedMemory(QDeadlineTimer deadline);
};
