#pragma once

#include <QAccessibleWidget>

class Popover;

// What a screen reader sees of a control that opens a popover: a button (unless told otherwise) whose
// press opens the popover, which tells that it has one and whether it is open (expanded), and which holds
// the open popover as its last child, so that a reader finds the popover in the tree beside what it
// belongs to. Subclasses say how the popover opens.
class PopoverAnchorAccessible : public QAccessibleWidget {
public:
    explicit PopoverAnchorAccessible(QWidget *anchor, QAccessible::Role role = QAccessible::Button);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

protected:
    virtual void openPopover() = 0;

private:
    Popover *popover() const;
};
