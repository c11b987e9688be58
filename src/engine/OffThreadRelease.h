#pragma once

#include "platform/BackgroundThread.h"

#include <QThreadPool>

#include <utility>

// Lets go of a value on a pool thread. Freeing a large buffer can cost the thread that frees it
// milliseconds: the C library hands the memory back to the system as it frees (it trims a heap or unmaps
// a block), and a block made on another thread is returned to that thread's heap. A value whose last
// reference the GUI thread would drop is given to a pool thread instead, which frees it there.
class OffThreadRelease {
public:
    // Takes value and drops it on a pool thread. Other references to shared data stay valid: only this
    // reference goes, and the data is freed there when it was the last one.
    template<typename T>
    static void release(T &&value)
    {
        pool().start([held = std::forward<T>(value)]() mutable {
            BackgroundThread::enter("kivo-release");
            held = std::decay_t<T>();
        });
    }

    // The pool the values are freed on (its threads are otherwise idle).
    static QThreadPool &pool();
};
