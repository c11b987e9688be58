/*
 * Supplies the accessible interface for attachment tiles. It builds on the popover-anchor base,
 * adds a Remove action on removable tiles, and sends the base's popover opening to the tile's
 * openPreview.
 */
#include "ui/attachments/AttachmentTileAccessible.h"

#include "ui/attachments/AttachmentTile.h"

AttachmentTileAccessible::AttachmentTileAccessible(AttachmentTile *tile)
    : PopoverAnchorAccessible(tile)
{
}

QAccessibleInterface *AttachmentTileAccessible::factory(const QString &className, QObject *object)
{
    // Asked first with the tile's own class (an image or a text tile), which Qt has nothing for.
    auto *tile = qobject_cast<AttachmentTile *>(object);
    // For any other class name, or for an object that is not a tile, it returns null so other
    // factories and Qt's own interfaces can answer.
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
    QStringList names = PopoverAnchorAccessible::actionNames();
    // Remove is inserted at position 1 of the base list, and only while the tile has a remove
    // button.
    if (tile()->removeButton())
        names.insert(1, removeAction);
    return names;
}

void AttachmentTileAccessible::doAction(const QString &actionName)
{
    // A Remove request on a fixed tile is passed to the base class instead of being emitted.
    if (actionName == removeAction && tile()->removeButton())
        Q_EMIT tile()->removeRequested();
    else
        PopoverAnchorAccessible::doAction(actionName);
}

void AttachmentTileAccessible::openPopover()
{
    tile()->openPreview();
}
