#pragma once

#include "ui/design/PopoverAnchorAccessible.h"

class AttachmentTile;

// What a screen reader sees of an attachment tile: a button named after the attachment ("Image from
// Firefox"), whose press opens its preview (a child of the tile while open) and, on a pending attachment,
// whose remove action takes it off.
class AttachmentTileAccessible : public PopoverAnchorAccessible {
public:
    static inline const QString removeAction = QStringLiteral("Remove");

    explicit AttachmentTileAccessible(AttachmentTile *tile);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

protected:
    void openPopover() override;

private:
    AttachmentTile *tile() const;
};
