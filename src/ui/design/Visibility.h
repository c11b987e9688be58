#pragma once

class QWidget;

// Showing a widget lays it out at once, even while its window is not up yet (the window lays every
// widget out again when it is shown): views that set the visibility of their parts whenever their state
// changes go through here, which shows or hides a part only when that changes what the user would see.
class Visibility {
public:
    static void set(QWidget *widget, bool visible);
};
