/*
 * Presents a ModelRow to accessibility clients as a radio button. Its checked state mirrors
 * isSelected(), and its press action emits selectRequested, as a click would.
 */
#include "ui/settings/providers/ModelRowAccessible.h"

#include "ui/settings/providers/ModelRow.h"

ModelRowAccessible::ModelRowAccessible(ModelRow *row)
    : QAccessibleWidget(row, QAccessible::RadioButton)
{
}

QAccessibleInterface *ModelRowAccessible::factory(const QString &className, QObject *object)
{
    // Answers only for ModelRow, by exact class name; returning nullptr leaves every other object
    // to other factories.
    if (className != QLatin1String(ModelRow::staticMetaObject.className()))
        return nullptr;
    auto *row = qobject_cast<ModelRow *>(object);
    return row ? new ModelRowAccessible(row) : nullptr;
}

ModelRow *ModelRowAccessible::row() const
{
    return static_cast<ModelRow *>(widget());
}

QAccessible::State ModelRowAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = row()->isSelected();
    return state;
}

QStringList ModelRowAccessible::actionNames() const
{
    return {pressAction()};
}

void ModelRowAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        Q_EMIT row()->selectRequested();
}
