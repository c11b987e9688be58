#pragma once

class QWidget;

// What a widget puts on the screen when it is drawn on its own, over nothing.
class DrawnPixels {
public:
    // Whether any of its pixels is not fully transparent.
    static bool any(QWidget *widget);
};
