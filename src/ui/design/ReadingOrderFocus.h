#pragma once

class QWidget;

// Tab and Shift+Tab in reading order: the controls under a root widget, siblings top to bottom and then
// left to right, each followed by what it holds. Qt's own focus chain is the order in which widgets joined
// the window, so controls built later (rows, a tester placed in a sheet, a bar that came in) would be
// reached last; this order is worked out from where things are at each press.
namespace ReadingOrderFocus {

// Moves the keyboard focus to the next (or previous) control under root, wrapping around, and brings it
// into view in the scroll area that holds it. False when the focus is not on a control under root.
bool move(QWidget *root, bool next);

}
