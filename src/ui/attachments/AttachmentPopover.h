#pragma once

#include "ui/design/Popover.h"

#include <QIcon>

#include <optional>

class QLabel;

// The base of the attachment popovers: a popover anchored to its tile, shown below the tile (above it
// when the screen has no room below), named for screen readers by its title.
class AttachmentPopover : public Popover {
    Q_OBJECT
public:
    explicit AttachmentPopover(QWidget *anchor);

    // Places the popover at its anchor and shows it.
    void showAnchored();
    // Where the popover goes for its anchor at its current size, in global coordinates.
    QPoint anchoredPosition() const;

protected:
    // The header shared by the popovers: the source icon (24 points, or symbol at 20 points), the title
    // and, when there is one, the "Captured at " line, then trailing (may be null) at the far end.
    QWidget *makeHeader(const std::optional<QIcon> &icon, const QString &symbol, const QString &title,
                        const std::optional<QString> &capturedAt, QWidget *trailing = nullptr);
    static QFrame *makeDivider(QWidget *parent);
    static QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
};
