#pragma once

#include <QString>

// One line of a selector list as its canvas paints it: a provider header or a row the highlight can be on.
// Positions are in the canvas's coordinates; the lists lay their items out, the canvas only draws them.
struct SelectorListItem {
    enum class Kind { header, row };

    Kind kind = Kind::row;
    // Row number (the selector's index space); -1 for a header.
    int row = -1;
    QString title;
    // Leading symbol of a row; empty for none.
    QString symbol;
    // The in-use mark of a row.
    bool checked = false;
    // Header badges.
    bool custom = false;
    bool active = false;
    // What a screen reader adds to the title (the provider of a model row).
    QString description;
    qreal top = 0;
    qreal height = 0;
};
