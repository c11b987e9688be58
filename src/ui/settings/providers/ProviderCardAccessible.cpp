/*
 * Gives a provider card its accessible interface. The factory hands one out only for cards, and
 * state marks the item selectable, and selected while the card reports isSelected.
 */
#include "ui/settings/providers/ProviderCardAccessible.h"

#include "ui/settings/providers/ProviderCard.h"

ProviderCardAccessible::ProviderCardAccessible(ProviderCard *card)
    : QAccessibleWidget(card, QAccessible::ListItem)
{
}

QAccessibleInterface *ProviderCardAccessible::factory(const QString &className, QObject *object)
{
    // Returning null lets other installed factories answer for every other class.
    if (className != QLatin1String(ProviderCard::staticMetaObject.className()))
        return nullptr;
    auto *card = qobject_cast<ProviderCard *>(object);
    return card ? new ProviderCardAccessible(card) : nullptr;
}

ProviderCard *ProviderCardAccessible::card() const
{
    return static_cast<ProviderCard *>(widget());
}

QAccessible::State ProviderCardAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = card()->isSelected();
    return state;
}
