#include "engine/OffThreadRelease.h"

QThreadPool &OffThreadRelease::pool()
{
    // Never destroyed: the process does not wait at its end for a buffer to be freed.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}
