#pragma once

// Hands the memory that the C library keeps after large frees (a long conversation closed) back to the
// system, so that the resident size falls again.
class MemoryTrim {
public:
    static void releaseFreedMemory();
};
