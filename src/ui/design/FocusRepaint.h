#pragma once

#include <QWidget>

// Qt repaints the whole of a widget that gains or loses the keyboard focus, for styles that frame the
// focused widget. A widget whose look does not change with the focus hands its focus events to its base
// class through here: the base class does all it does but that one repaint. Its parts still repaint what
// does change (an editor's viewport its text cursor), and its children are not held back.
class FocusRepaint {
public:
    template <typename Handle>
    static void skip(QWidget *widget, Handle &&handle)
    {
        const bool wasHeld = widget->testAttribute(Qt::WA_UpdatesDisabled);
        // The attribute alone, not setUpdatesEnabled(): that would hold the children too, and repaint
        // the whole widget when it lets go.
        widget->setAttribute(Qt::WA_UpdatesDisabled, true);
        handle();
        widget->setAttribute(Qt::WA_UpdatesDisabled, wasHeld);
    }
};
