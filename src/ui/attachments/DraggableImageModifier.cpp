/*
 * Makes a widget a drag source through an event filter. A left press records its position, a move
 * past the platform drag distance starts a copy drag, and a release drops the pending press. The
 * drag data is encoded at that moment into each format the writer manages. The drag shows a
 * snapshot of the widget, scaled down so its longer side is 256 points when larger, with the hot
 * spot scaled by the same factor.
 */
#include "ui/attachments/DraggableImageModifier.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QImageWriter>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace {
// The drag preview is a snapshot of the view, at most this many points on its longer side.
constexpr int previewSide = 256;

// Encodes into an in-memory buffer; a failed write or empty output returns nothing, so that MIME
// type is left out.
std::optional<QByteArray> encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image) || data.isEmpty())
        return std::nullopt;
    return data;
}
}

DraggableImageModifier *DraggableImageModifier::install(QWidget *widget, const QImage &image)
{
    return new DraggableImageModifier(widget, image);
}

DraggableImageModifier::DraggableImageModifier(QWidget *widget, const QImage &image)
    : QObject(widget)
    , m_widget(widget)
    , m_image(image)
{
    widget->installEventFilter(this);
}

QMimeData *DraggableImageModifier::mimeData(const QImage &image)
{
    auto *data = new QMimeData;
    // A null image gets an empty QMimeData, which startDrag treats as nothing to drag.
    if (image.isNull())
        return data;
    const std::pair<const char *, QString> forms[] = {
        {"png", QStringLiteral("image/png")},
        {"jpeg", QStringLiteral("image/jpeg")},
        {"tiff", QStringLiteral("image/tiff")},
    };
    for (const auto &[format, mimeType] : forms) {
        if (const std::optional<QByteArray> bytes = encoded(image, format))
            data->setData(mimeType, *bytes);
    }
    return data;
}

bool DraggableImageModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    // Presses and releases are never consumed, so the widget still receives its own clicks; only
    // the move that starts a drag is swallowed.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press with any other button clears the pending state, so only a left press can begin a
        // drag.
        m_pressed = mouse->button() == Qt::LeftButton;
        m_pressPosition = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressed && (mouse->buttons() & Qt::LeftButton)
            && (mouse->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first, so further moves without a new press cannot start a second drag.
            m_pressed = false;
            startDrag();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        return false;
    default:
        return false;
    }
}

void DraggableImageModifier::startDrag()
{
    QMimeData *data = mimeData(m_image);
    // Nothing could be encoded, so the data is freed here because no drag takes ownership of it.
    if (data->formats().isEmpty()) {
        delete data;
        return;
    }
    // The drag is parented to the widget, and setMimeData hands ownership of the data to the drag.
    auto *drag = new QDrag(m_widget);
    drag->setMimeData(data);
    QPixmap preview = m_widget->grab();
    QPoint hotSpot = m_pressPosition;
    const QSize logical = preview.deviceIndependentSize().toSize();
    if (logical.width() > previewSide || logical.height() > previewSide) {
        // For example, a 512 × 256-point snapshot gives a scale of 0.5 and a 256 × 128 preview,
        // and a press at (100, 40) becomes the hot spot (50, 20).
        const qreal scale = qreal(previewSide) / qMax(logical.width(), logical.height());
        preview = preview.scaled(preview.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        hotSpot = hotSpot * scale;
    }
    drag->setPixmap(preview);
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
