#pragma once

#include <QAccessible>
#include <QPointer>

class QWidget;

// A part of a widget that has no object of its own (a tab of a tab bar, a line of a list) as a screen
// reader sees it: a leaf among its host widget's children, at a position the host gives it. Subclasses
// say what the part is called, where it is, its state and what its press action does.
class WidgetPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    WidgetPartAccessible(QWidget *host, int index);

    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The position of the part among the host's children.
    int index() const { return m_index; }

protected:
    QWidget *host() const { return m_host; }
    // Whether the part has the press action (and so the action interface); every part has it by default.
    virtual bool canBePressed() const { return true; }

private:
    QPointer<QWidget> m_host;
    int m_index;
};
