#pragma once

#include "ui/design/WidgetPartAccessible.h"

class SelectorListCanvas;
struct SelectorListItem;

// One line of a selector list as a screen reader sees it. A row is a list item named after its model or
// persona, selected and focused while highlighted, checked while in use; its press action picks it like
// a click. A provider header is a heading named after the provider with the badges it shows ("Custom",
// "Active"), so the provider in use is heard.
class SelectorItemAccessible : public WidgetPartAccessible {
public:
    // item: the position of the line among all the list's lines, headers included.
    SelectorItemAccessible(SelectorListCanvas *canvas, int item);

    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void doAction(const QString &actionName) override;

protected:
    // Rows are picked; headers have no action.
    bool canBePressed() const override { return role() == QAccessible::ListItem; }

private:
    SelectorListCanvas *canvas() const;
    const SelectorListItem *listItem() const;
};
