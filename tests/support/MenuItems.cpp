/*
 * Each function takes ownership of the menu through a unique_ptr, so the menu is deleted on every
 * return path, including the QFAIL return.
 */
#include "support/MenuItems.h"

#include <QAction>
#include <QColor>
#include <QImage>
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

QStringList drawnIn(QMenu *menu, const QColor &colour)
{
    const std::unique_ptr<QMenu> owned(menu);
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    QStringList list;
    for (QAction *action : menu->actions()) {
        const QRect area = menu->actionGeometry(action);
        bool found = false;
        // The action geometry is in logical pixels while the grab is in device pixels, so the
        // bounds are scaled. The scan stops at the first matching pixel.
        for (int y = int(area.top() * scale); y < int(area.bottom() * scale) && !found; ++y) {
            for (int x = int(area.left() * scale); x < int(area.right() * scale) && !found; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A pixel matches when every channel is within 24 of colour: against (200,0,0),
                // (180,10,5) matches but (170,0,0) does not.
                found = qAbs(pixel.red() - colour.red()) < 24 && qAbs(pixel.green() - colour.green()) < 24
                        && qAbs(pixel.blue() - colour.blue()) < 24;
            }
        }
        if (found)
            list.append(action->text());
    }
    return list;
}

void trigger(QMenu *menu, const QString &text)
{
    const std::unique_ptr<QMenu> owned(menu);
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action->trigger();
    }
    // QFAIL only returns from this helper; the calling test keeps running with the failure
    // recorded.
    QFAIL(qPrintable("no menu item " + text));
}

}
