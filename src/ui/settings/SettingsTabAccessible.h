#pragma once

#include "ui/design/WidgetPartAccessible.h"

class SettingsTabBar;

// One tab of the settings window as a screen reader sees it: a page tab named after its label, selected
// while its page is shown and focused while the bar has the keyboard on it; its press action shows the page.
class SettingsTabAccessible : public WidgetPartAccessible {
public:
    SettingsTabAccessible(SettingsTabBar *bar, int index);

    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override;
    void doAction(const QString &actionName) override;

private:
    SettingsTabBar *bar() const;
};
