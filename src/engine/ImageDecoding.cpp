/*
 * Sends every decode through one reader helper that first makes sure QImageReader's process-wide
 * allocation limit is raised, applies the orientation tag, and returns a null image on any read
 * failure.
 */
#include "engine/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

namespace ImageDecoding {
namespace {
QImage read(QImageReader &reader)
{
    ensureAllocationLimit();
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}
}

void ensureAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int current = QImageReader::allocationLimit();
        // Zero means unlimited for QImageReader, so it is replaced by the fixed limit too.
        if (current == 0 || current < allocationLimitMegabytes)
            QImageReader::setAllocationLimit(allocationLimitMegabytes);
    });
}

QImage fromFile(const QString &path)
{
    QImageReader reader(path);
    return read(reader);
}

QImage fromData(const QByteArray &data, const QByteArray &format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // An empty format lets the reader detect the encoding from the content.
    QImageReader reader(&buffer, format);
    return read(reader);
}

}
