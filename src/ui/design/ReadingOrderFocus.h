#pragma once

#include <QList>

#include <functional>

class QWidget;

// Tab and Shift+Tab in reading order: the controls under a root widget, siblings top to bottom and then
// left to right, each followed by what it holds. Qt's own focus chain is the order in which widgets joined
// the window, so controls built later (rows, a tester placed in a sheet, a bar that came in) would be
// reached last; this order is worked out from where things are at each press.
namespace ReadingOrderFocus {

// Moves the keyboard focus to the next (or previous) control under root, wrapping around, and brings it
// into view in the scroll area that holds it. False when the focus is not on a control under root.
bool move(QWidget *root, bool next);
// The controls under root that Tab stops at, in that order.
QList<QWidget *> stops(QWidget *root);
// Root itself when it is a control, else the first control under it in that order; null when it holds none.
QWidget *firstStop(QWidget *root);

// For a list whose item at index at goes: when the keyboard of its window is in that item, it goes to the
// first control of the nearest item that stays (those after it first, then those before it). True when the
// keyboard was in the item and no item left could take it: the caller finds it a place.
bool handOff(const QList<QWidget *> &items, qsizetype at, const std::function<bool(QWidget *)> &stays);
// The index of the item of items that holds the keyboard of its window, or -1.
qsizetype indexHoldingFocus(const QList<QWidget *> &items);

}
