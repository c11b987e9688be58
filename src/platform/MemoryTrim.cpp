#include "platform/MemoryTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MemoryTrim::releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
