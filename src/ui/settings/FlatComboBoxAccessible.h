#pragma once

#include <QAccessibleWidget>

class FlatComboBox;

// What a screen reader sees of a flat combo box: named after what it chooses (its accessible name, else
// the label it is the buddy of), not after the choice it shows; the choice is its value and, as readers
// look for it, the selected item of its list of choices, its one child. Press and show-menu open the list.
class FlatComboBoxAccessible : public QAccessibleWidget {
public:
    explicit FlatComboBoxAccessible(FlatComboBox *box);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    FlatComboBox *box() const;
};
