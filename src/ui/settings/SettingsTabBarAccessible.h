#pragma once

#include <QAccessibleWidget>

class SettingsTabBar;

// What a screen reader sees of the settings window's tab bar: a page tab list named after what it is for
// (not after the tab shown), whose children are the tabs and nothing else.
class SettingsTabBarAccessible : public QAccessibleWidget {
public:
    explicit SettingsTabBarAccessible(SettingsTabBar *bar);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    SettingsTabBar *bar() const;
};
