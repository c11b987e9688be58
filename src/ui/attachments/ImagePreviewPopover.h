#pragma once

#include "ui/attachments/AttachmentPopover.h"

#include <QDateTime>
#include <QImage>

class QLabel;

// The popover of an image tile: "Image from …" and "Captured at …" (when the source is known), the
// image's dimensions in points and its size as JPEG, and the image itself at up to 600 × 600 points,
// which can be dragged out to other applications.
class ImagePreviewPopover : public AttachmentPopover {
    Q_OBJECT
public:
    ImagePreviewPopover(QWidget *anchor, const QImage &image, const std::optional<QString> &sourceApp,
                        const std::optional<QString> &bundleIdentifier, const std::optional<QDateTime> &timestamp);

    static constexpr int maxImageSide = 600;

    // Width and height in points, fractions dropped: "1279 × 719".
    static QString dimensionsText(const QImage &image);
    // A byte count as the file size line shows it: "0 bytes", "532 bytes", "87 KB", "1.4 MB".
    static QString fileSizeText(qint64 bytes);
    // The size the image is shown at: its own size, scaled down to fit 600 × 600 points.
    static QSize displaySize(const QImage &image);

    QWidget *imageView() const { return m_imageView; }

private:
    QWidget *m_imageView;
};
