#include "platform/MemoryTrim.h"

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
