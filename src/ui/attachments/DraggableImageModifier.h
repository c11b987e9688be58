#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>

class QMimeData;
class QWidget;

// Makes a widget a drag source for an image: pressing and moving the pointer past the drag distance
// starts a copy drag whose data offers the image as PNG, JPEG and TIFF, in that order. Every drag
// encodes the image anew, all three forms at its start.
class DraggableImageModifier : public QObject {
    Q_OBJECT
public:
    // Installs the drag source on widget; the modifier is a child of widget.
    static DraggableImageModifier *install(QWidget *widget, const QImage &image);

    QImage image() const { return m_image; }

    // The drag data for image: "image/png", "image/jpeg" (default encoder settings) and "image/tiff",
    // each only when it can be encoded. Empty for a null image.
    static QMimeData *mimeData(const QImage &image);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DraggableImageModifier(QWidget *widget, const QImage &image);
    void startDrag();

    QWidget *m_widget;
    QImage m_image;
    QPoint m_pressPosition;
    bool m_pressed = false;
};
