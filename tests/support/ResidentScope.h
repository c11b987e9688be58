#pragma once

#include "ui/message/markdown/ResidentLayouts.h"

// How many segments keep their layouts while a test runs; the number before comes back after it.
struct ResidentScope {
    explicit ResidentScope(int capacity) : previous(ResidentLayouts::shared().capacity())
    {
        ResidentLayouts::shared().setCapacity(capacity);
    }
    ~ResidentScope() { ResidentLayouts::shared().setCapacity(previous); }
    int previous;
};
