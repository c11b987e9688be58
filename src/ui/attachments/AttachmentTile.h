#pragma once

#include "ui/attachments/AttachmentPopover.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <optional>

class AttachmentRemoveButton;
class PointingHandHover;

// The 80 × 80-point tile of one attachment: a 16-point header with the source application's icon and
// name and, when the tile is removable, a remove button; a divider; and the body, drawn by the
// subclass. A click on the tile opens its popover; a click while it is open closes it. The remove
// button's click is told to the tile's owner through removeRequested(). By keyboard the tile is a Tab stop
// with a focus ring: Return or Space opens its popover, Delete or Backspace asks for its removal; screen
// readers hear it as a button with those two actions.
class AttachmentTile : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool showPreview READ showPreview NOTIFY showPreviewChanged)
public:
    // A pending attachment can be taken off; one sent with a message cannot.
    enum Removal { Fixed, Removable };

    static constexpr int side = 80;
    static constexpr int headerHeight = 16;

    bool showPreview() const { return m_popover != nullptr; }
    AttachmentPopover *popover() const { return m_popover; }
    void openPreview();
    void closePreview();

    // The source name as shown in the header; nothing when the tile has none.
    std::optional<QString> sourceApp() const { return m_sourceApp; }
    // Test seam: whether the source application's icon is shown.
    bool hasSourceIcon() const { return m_icon.has_value(); }
    QString fallbackSymbol() const { return m_fallbackSymbol; }
    // Null when the tile is not removable.
    AttachmentRemoveButton *removeButton() const { return m_removeButton; }
    bool isHovered() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void showPreviewChanged(bool shown);
    void removeRequested();

protected:
    struct Source {
        std::optional<QString> app;
        std::optional<QString> bundleIdentifier;
        QString fallbackSymbol; // drawn when no application icon is found
        bool divider = true; // a divider under the header
    };
    AttachmentTile(const Source &source, Removal removal, QWidget *parent);

    // The area below the header (and its divider), in tile coordinates.
    QRectF bodyRect() const;
    // Draws the body into bodyRect(); the painter is clipped to the tile's rounded shape.
    virtual void paintBody(QPainter &painter, const QRectF &rect) = 0;
    virtual AttachmentPopover *makePopover() = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void paintHeader(QPainter &painter);

    std::optional<QString> m_sourceApp;
    std::optional<QIcon> m_icon;
    QString m_fallbackSymbol;
    bool m_divider;
    AttachmentRemoveButton *m_removeButton = nullptr;
    PointingHandHover *m_hover;
    QPointer<AttachmentPopover> m_popover;
};
