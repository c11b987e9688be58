#include "support/MenuItems.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>

namespace MenuItems {

QStringList texts(QMenu *menu)
{
    const std::unique_ptr<QMenu> owned(menu);
    QStringList list;
    for (const QAction *action : menu->actions())
        list.append(action->text());
    return list;
}

void trigger(QMenu *menu, const QString &text)
{
    const std::unique_ptr<QMenu> owned(menu);
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action->trigger();
    }
    QFAIL(qPrintable("no menu item " + text));
}

}
