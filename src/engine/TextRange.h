#pragma once

#include <QtGlobal>

// A stretch of a string in UTF-16 code units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &other) const = default;
};
