#pragma once

#include "engine/TextRange.h"

#include <QList>
#include <QUuid>

// The matches of a search in one message, ascending and never overlapping.
struct SearchMatch {
    QUuid messageId;
    QList<TextRange> ranges;

    bool operator==(const SearchMatch &other) const = default;
};
