#pragma once

#include <QStringList>

class QColor;
class QMenu;

// Reading and choosing the items of a menu a view makes; both take the menu over and delete it.
namespace MenuItems {

QStringList texts(QMenu *menu);
// Triggers the item with this text; fails the running test when there is none.
void trigger(QMenu *menu, const QString &text);
// The texts of the items whose text is drawn in colour, as the menu paints itself.
QStringList drawnIn(QMenu *menu, const QColor &colour);

}
