/*
 * Image tile: it paints a cover-fitted thumbnail at the top of the body and opens an
 * ImagePreviewPopover with the same image and source details. The scaled pixmap is cached and
 * rebuilt only when the pixel size it needs changes, for example after a change in the device
 * pixel ratio.
 */
#include "ui/attachments/ImagePreviewCell.h"

#include "ui/attachments/ImagePreviewPopover.h"

#include <QPainter>

// The header divider is shown only when there is a source name to fill the header.
ImagePreviewCell::ImagePreviewCell(const QImage &image, Removal removal, const std::optional<QString> &sourceApp,
                                   const std::optional<QString> &bundleIdentifier,
                                   const std::optional<QDateTime> &timestamp, QWidget *parent)
    : AttachmentTile({sourceApp, bundleIdentifier, QStringLiteral("photo"), sourceApp.has_value()},
                     removal, parent)
    , m_image(image)
    , m_bundleIdentifier(bundleIdentifier)
    , m_timestamp(timestamp)
{
    setAccessibleName(sourceApp ? QStringLiteral("Image from ") + *sourceApp : QStringLiteral("Image"));
}

QRectF ImagePreviewCell::thumbnailRect() const
{
    const QRectF body = bodyRect();
    // The height is capped at 60: with a divider the body is 63 points tall, so the thumbnail
    // covers y = 17 to 77 and leaves a 3-point strip below it.
    return QRectF(body.left(), body.top(), body.width(), qMin<qreal>(body.height(), thumbnailMaxHeight));
}

void ImagePreviewCell::paintBody(QPainter &painter, const QRectF &)
{
    if (m_image.isNull())
        return;
    const QRectF frame = thumbnailRect();
    const qreal ratio = devicePixelRatioF();
    // Expanding keeps the aspect ratio while covering the frame: a 160 × 90 image in an 80 × 60
    // frame becomes about 107 × 60, and the clip trims the sides.
    const QSizeF filled = m_image.deviceIndependentSize().scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    // At least one pixel on each side, so a tiny image still scales to a valid size.
    const QSize pixels = (filled * ratio).toSize().expandedTo(QSize(1, 1));
    if (m_thumbnail.size() != pixels) {
        m_thumbnail = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_thumbnail.setDevicePixelRatio(ratio);
    }
    const QRectF target(frame.center().x() - filled.width() / 2, frame.center().y() - filled.height() / 2,
                        filled.width(), filled.height());
    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.drawPixmap(target, m_thumbnail, QRectF(QPointF(0, 0), QSizeF(m_thumbnail.size())));
    painter.restore();
}

AttachmentPopover *ImagePreviewCell::makePopover()
{
    return new ImagePreviewPopover(this, m_image, sourceApp(), m_bundleIdentifier, m_timestamp);
}
