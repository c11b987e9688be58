#pragma once

#include <QAccessibleWidget>

class QAbstractScrollArea;

// What assistive technologies see of a scroll area: its viewport, then the containers of its two scroll
// bars and its corner widget, always all of them, in that order; a bar that is hidden reports itself
// invisible. The list never changes while the area lives, so an index a client read before a transient
// bar came or went still names the same child, and an index out of range gives no child. (Qt's own
// interface lists only the bars shown at the moment and reads a child by index without a bounds check.)
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area);

    // From now on every QScrollArea and plain QAbstractScrollArea of the application gets this interface.
    // Safe to call more than once.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    QAbstractScrollArea *area() const;
    QWidgetList children() const;
};
