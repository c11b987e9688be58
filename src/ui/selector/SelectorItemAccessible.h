#pragma once

#include <QAccessible>
#include <QPointer>

class SelectorListCanvas;
struct SelectorListItem;

// One line of a selector list as a screen reader sees it. A row is a list item named after its model or
// persona, selected and focused while highlighted, checked while in use; its press action picks it like
// a click. A provider header is a heading named after the provider with the badges it shows ("Custom",
// "Active"), so the provider in use is heard.
class SelectorItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SelectorItemAccessible(SelectorListCanvas *canvas, int item);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The position of the line among all the list's lines, headers included.
    int item() const { return m_item; }

private:
    const SelectorListItem *listItem() const;

    QPointer<SelectorListCanvas> m_canvas;
    int m_item;
};
