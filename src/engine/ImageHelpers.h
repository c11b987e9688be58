#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// JPEG encoding of attachment images.
namespace ImageHelpers {
// The image as JPEG at the compression factor (0 to 1); nothing when it has no pixels or encoding fails.
std::optional<QByteArray> jpegData(const QImage &image, double compressionFactor);
// The size of jpegData at that factor, or 0.
qsizetype jpegByteCount(const QImage &image, double compressionFactor);
// Every stored image attachment uses this factor.
inline constexpr double attachmentCompressionFactor = 0.7;
}
