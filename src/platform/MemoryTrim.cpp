#include "platform/MemoryTrim.h"

#include <QElapsedTimer>
#include <QtConcurrent>

#include <atomic>

// Any C library header defines __GLIBC__ on glibc; without one the test below never holds.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

QFuture<void> MemoryTrim::releaseFreedMemory()
{
#if defined(__GLIBC__)
    static std::atomic<bool> running{false};
    if (running.exchange(true))
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run([] {
        malloc_trim(0);
        running = false;
    });
#else
    return QtFuture::makeReadyFuture();
#endif
}

bool MemoryTrim::sortFreedMemory(QDeadlineTimer deadline)
{
#if defined(__GLIBC__)
    // A request too large for the per-thread caches goes to the arena, which first sorts up to 10,000 of
    // the blocks freed since it last did (a few milliseconds' worth at most), then serves it; one that
    // comes back within a few tens of microseconds found next to nothing to sort. Called through volatile
    // pointers so that the compiler keeps the pair, which it may otherwise drop as unused.
    constexpr size_t probeBytes = 4000;
    constexpr qint64 sortedNs = 50'000;
    static void *(*volatile const allocate)(size_t) = std::malloc;
    static void (*volatile const release)(void *) = std::free;
    do {
        QElapsedTimer took;
        took.start();
        release(allocate(probeBytes));
        if (took.nsecsElapsed() < sortedNs)
            return true;
    } while (!deadline.hasExpired());
    return false;
#else
    Q_UNUSED(deadline);
    return true;
#endif
}
