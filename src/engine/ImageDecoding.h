#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decoding of images that users attach (files, dropped data, pending attachments). Every decode goes
// through QImageReader under its allocation limit, raised once to a size that still lets the screenshot of
// a full multi-monitor desktop decode; anything larger or unreadable gives a null image.
namespace ImageDecoding {

// The largest decoded image accepted, in megabytes (15360 × 8640 pixels of 32 bits is about 506 MB).
inline constexpr int allocationLimitMegabytes = 512;

// Raises QImageReader's allocation limit to allocationLimitMegabytes (never lowers a higher limit, never
// leaves it unlimited). Runs once; safe to call from any thread.
void ensureAllocationLimit();

// The image in the file at path, turned upright by its orientation tag; null when it cannot be read.
QImage fromFile(const QString &path);
// The image encoded in data; format (e.g. "png") may name the encoding. Null when it cannot be read.
QImage fromData(const QByteArray &data, const QByteArray &format = {});

}
