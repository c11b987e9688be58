#pragma once

#include <QHash>

class QScrollArea;
class QWidget;

// Where the rows of a scrolling list lie, for a pass over thousands of them at once (a query typed, the
// find bar opened): each row's scroll area and how far it is from the screen. The scroll area and place
// of the widget two levels above a row (the group that holds it) are worked out once for all the rows in
// that group, so a row costs its own two steps up, not the walk to the scroll area and the casts on the
// way. Valid while nothing moves: one is kept for a single pass over the rows.
class RowPlaces {
public:
    struct Place {
        QScrollArea *area = nullptr;   // null: in no scroll area
        int screensAway = 0;           // 0: on screen, or in no scroll area
        const QWidget *group = nullptr; // the group whose place the row's was worked out from (null: its own)
    };
    // Where a group of rows lies.
    struct Group {
        bool shared = false;         // its rows share what follows (false: each row is placed on its own)
        QScrollArea *area = nullptr;
        int top = 0;                 // in the viewport's coordinates
        int height = 0;
        int viewportHeight = 0;
    };

    Place placeOf(const QWidget *view);
    // The place of group, the widget two levels above its rows.
    const Group &groupPlaceOf(const QWidget *group);

private:
    static Group groupOf(const QWidget *group);

    QHash<const QWidget *, Group> m_groups;
};
