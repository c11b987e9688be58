#pragma once

#include <QAccessibleWidget>

class SelectorTabButton;

// What a screen reader sees of a selector tab: a page tab named after its title, selected while its tab
// is shown; its press action switches to it like a click.
class SelectorTabAccessible : public QAccessibleWidget {
public:
    explicit SelectorTabAccessible(SelectorTabButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

    // Builds the interfaces of the selector's tab row (a page tab list) and of its tabs.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    SelectorTabButton *button() const;
};
