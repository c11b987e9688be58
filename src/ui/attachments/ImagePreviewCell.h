#pragma once

#include "ui/attachments/AttachmentTile.h"

#include <QDateTime>
#include <QImage>
#include <QPixmap>

// The tile of one image: its source application (when known), the thumbnail filling 80 × 60 points
// (cut to fit) and, when removable, a remove button. A click opens an ImagePreviewPopover.
class ImagePreviewCell : public AttachmentTile {
    Q_OBJECT
public:
    ImagePreviewCell(const QImage &image, Removal removal, const std::optional<QString> &sourceApp,
                     const std::optional<QString> &bundleIdentifier, const std::optional<QDateTime> &timestamp,
                     QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    // The area the thumbnail fills, in tile coordinates.
    QRectF thumbnailRect() const;

    static constexpr int thumbnailMaxHeight = 60;

protected:
    void paintBody(QPainter &painter, const QRectF &rect) override;
    AttachmentPopover *makePopover() override;

private:
    QImage m_image;
    std::optional<QString> m_bundleIdentifier;
    std::optional<QDateTime> m_timestamp;
    QPixmap m_thumbnail; // the image scaled for the current pixel ratio
};
