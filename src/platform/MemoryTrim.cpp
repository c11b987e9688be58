#include "platform/MemoryTrim.h"

#include <QElapsedTimer>
#include <QtConcurrent>

#include <atomic>

// Any C library header defines __GLIBC__ on glibc; without one the test below never holds.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>

extern "C" void *__libc_malloc(size_t size);
extern "C" void __libc_free(void *pointer);
#endif

void MemoryTrim::setUpAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
}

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
    // the blocks freed since it last did (tens of milliseconds after a long conversation was laid out),
    // then serves it; one that comes back within a few tens of microseconds found next to nothing to sort.
    // A freed block of exactly the size asked ends the sorting there and then, so the request is of a size
    // nothing else asks for: large (a string of a couple of thousand characters is about 4 KB, and a long
    // conversation frees thousands of those) but under the size the library maps on its own. The C
    // library's own entry points: the compiler cannot drop the pair as unused, and under a sanitizer (whose
    // allocator malloc() then is) the probe still acts on the C library's heap.
    constexpr size_t probeBytes = 100'000;
    constexpr qint64 sortedNs = 50'000;
    do {
        QElapsedTimer took;
        took.start();
        __libc_free(__libc_malloc(probeBytes));
        if (took.nsecsElapsed() < sortedNs)
            return true;
    } while (!deadline.hasExpired());
    return false;
#else
    Q_UNUSED(deadline);
    return true;
#endif
}
