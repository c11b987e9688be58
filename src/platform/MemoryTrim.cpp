#include "platform/MemoryTrim.h"

// Any C library header defines __GLIBC__ on glibc; without one the test below never holds.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MemoryTrim::releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
