#pragma once

#include <QAccessibleWidget>

class ModelRow;

// What a screen reader sees of a model row: a radio button named after the model, checked for the
// provider's selected model, whose press selects it. The rows of a card are its choice of model.
class ModelRowAccessible : public QAccessibleWidget {
public:
    explicit ModelRowAccessible(ModelRow *row);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    ModelRow *row() const;
};
