#pragma once

#include <QStringList>

class QMenu;

// Reading and choosing the items of a menu a view makes; both take the menu over and delete it.
namespace MenuItems {

QStringList texts(QMenu *menu);
// Triggers the item with this text; fails the running test when there is none.
void trigger(QMenu *menu, const QString &text);

}
