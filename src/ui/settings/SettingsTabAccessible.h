#pragma once

#include <QAccessible>
#include <QPointer>

class SettingsTabBar;

// One tab of the settings window as a screen reader sees it: a page tab named after its label, selected
// while its page is shown and focused while the bar has the keyboard on it; its press action shows the page.
class SettingsTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SettingsTabAccessible(SettingsTabBar *bar, int index);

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
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int index() const { return m_index; }

private:
    QPointer<SettingsTabBar> m_bar;
    int m_index;
};
