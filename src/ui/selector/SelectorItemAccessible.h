#pragma once

#include <QAccessible>
#include <QPointer>

class SelectorListCanvas;

// One row of a selector list: named after its model or persona, selected and focused while highlighted,
// checked while in use; its press action picks it like a click.
class SelectorRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SelectorRowAccessible(SelectorListCanvas *canvas, int row);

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
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int row() const { return m_row; }

private:
    QPointer<SelectorListCanvas> m_canvas;
    int m_row;
};
