#include "ui/attachments/AttachmentTileAccessible.h"

#include "ui/attachments/AttachmentTile.h"

AttachmentTileAccessible::AttachmentTileAccessible(AttachmentTile *tile)
    : QAccessibleWidget(tile, QAccessible::Button)
{
}

QAccessibleInterface *AttachmentTileAccessible::factory(const QString &className, QObject *object)
{
    // Asked first with the tile's own class (an image or a text tile), which Qt has nothing for.
    auto *tile = qobject_cast<AttachmentTile *>(object);
    if (!tile || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new AttachmentTileAccessible(tile);
}

AttachmentTile *AttachmentTileAccessible::tile() const
{
    return static_cast<AttachmentTile *>(widget());
}

QStringList AttachmentTileAccessible::actionNames() const
{
    QStringList names{QAccessibleActionInterface::pressAction()};
    if (tile()->removeButton())
        names.append(removeAction);
    return names + QAccessibleWidget::actionNames();
}

void AttachmentTileAccessible::doAction(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction())
        tile()->openPreview();
    else if (actionName == removeAction && tile()->removeButton())
        Q_EMIT tile()->removeRequested();
    else
        QAccessibleWidget::doAction(actionName);
}
