#pragma once

class QScrollArea;
class QWidget;

// The scroll area of a settings sheet: frameless, scrolling only up and down with the overlay scroll bar,
// its form resized to its width.
namespace SheetScrollArea {

QScrollArea *wrap(QWidget *form);

}
