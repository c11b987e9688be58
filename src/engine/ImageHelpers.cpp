/*
 * Encodes images as JPEG into memory through QImageWriter, mapping a 0–1 compression factor onto
 * its 0–100 quality scale.
 */
#include "engine/ImageHelpers.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace ImageHelpers {
std::optional<QByteArray> jpegData(const QImage &image, double compressionFactor)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // The factor is clamped first: 0.7 gives quality 70, and 1.4 gives 100.
    writer.setQuality(int(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100.0)));
    if (!writer.write(image))
        return std::nullopt;
    return data;
}

qsizetype jpegByteCount(const QImage &image, double compressionFactor)
{
    const auto data = jpegData(image, compressionFactor);
    // A null image and a failed encoding both count as 0 bytes.
    return data ? data->size() : 0;
}
}
