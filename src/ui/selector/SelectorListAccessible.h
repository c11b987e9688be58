#pragma once

#include <QAccessibleWidget>
#include <QPointer>

class SelectorListCanvas;

// What a screen reader sees of a selector list's canvas: a list whose children are its lines, provider
// headers and rows, in display order.
class SelectorListAccessible : public QAccessibleWidget {
public:
    explicit SelectorListAccessible(SelectorListCanvas *canvas);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    SelectorListCanvas *canvas() const;
};
