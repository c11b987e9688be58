#pragma once

#include <QFrame>
#include <QIcon>
#include <QPointer>

#include <optional>

class QLabel;

// The base of the attachment popovers: a pop-up frame anchored to its tile, shown below the tile (above
// it when the screen has no room below), closed by a click outside or Escape and deleted when closed.
// A click on the anchor itself only closes it, so that clicking the tile toggles its popover.
class AttachmentPopover : public QFrame {
    Q_OBJECT
public:
    explicit AttachmentPopover(QWidget *anchor);

    QWidget *anchor() const { return m_anchor; }
    // Places the popover at its anchor and shows it.
    void showAnchored();
    // Where the popover goes for its anchor at its current size, in global coordinates.
    QPoint anchoredPosition() const;

Q_SIGNALS:
    void closed();

protected:
    // The header shared by the popovers: the source icon (24 points, or symbol at 20 points), the title
    // and, when there is one, the "Captured at " line, then trailing (may be null) at the far end.
    QWidget *makeHeader(const std::optional<QIcon> &icon, const QString &symbol, const QString &title,
                        const std::optional<QString> &capturedAt, QWidget *trailing = nullptr);
    static QFrame *makeDivider(QWidget *parent);
    static QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);

    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
};
