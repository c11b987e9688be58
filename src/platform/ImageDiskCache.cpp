#include "platform/ImageDiskCache.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

KIVO_LOGGING_CATEGORY(lcImageDiskCache, ImageDiskCache)

namespace {

// "KIMG", width, height (little endian), then the rows of premultiplied ARGB32 pixels.
constexpr char magic[4] = {'K', 'I', 'M', 'G'};
constexpr qsizetype headerSize = 4 + 2 + 2;
constexpr int maxSide = 1024;

// Letters, digits, '.', '_' and '-', not starting with '.': a plain file name inside the folder. Read
// by hand: a regular expression compiled for it cost the first frame more than the entry it guards.
bool isSafeKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 200 || key.startsWith(QLatin1Char('.')))
        return false;
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
            || u == u'_' || u == u'-';
    });
}

}

ImageDiskCache::ImageDiskCache(const QString &folder, const QString &version)
    : m_folder(folder)
    , m_path(folder + QStringLiteral("/v") + version)
{
}

ImageDiskCache &ImageDiskCache::symbols()
{
    static ImageDiskCache cache(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
                                    + AppIdentity::displayName + QStringLiteral("/symbols"),
                                QStringLiteral(KIVO_VERSION));
    return cache;
}

QString ImageDiskCache::fileFor(const QString &key) const
{
    return m_path + QLatin1Char('/') + key + QStringLiteral(".kimg");
}

std::optional<QImage> ImageDiskCache::load(const QString &key) const
{
    if (!isSafeKey(key))
        return std::nullopt;
    // Read without the file's buffer and straight into the image: a symbol drawn for the first time in a
    // while (a bar that opens) is read as a window paints, and the buffer's allocation of its own could wait
    // on a heap left in pieces by a long conversation.
    QFile file(fileFor(key));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    uchar header[headerSize];
    if (file.read(reinterpret_cast<char *>(header), headerSize) != headerSize || std::memcmp(header, magic, 4) != 0)
        return std::nullopt;
    const int width = header[4] | header[5] << 8;
    const int height = header[6] | header[7] << 8;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide
        || file.size() != headerSize + qsizetype(width) * height * 4)
        return std::nullopt;
    // Rows of 32-bit pixels need no padding: the file's pixels are the image's bytes as they lie.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const qsizetype bytes = qsizetype(width) * height * 4;
    if (image.isNull() || image.sizeInBytes() != bytes || file.read(reinterpret_cast<char *>(image.bits()), bytes) != bytes)
        return std::nullopt;
    return image;
}

void ImageDiskCache::store(const QString &key, const QImage &source)
{
    if (!isSafeKey(key) || source.isNull() || source.width() > maxSide || source.height() > maxSide)
        return;
    if (!m_prepared) {
        m_prepared = true;
        // Another version's folder is of no more use.
        const QDir folder(m_folder);
        const QString own = QFileInfo(m_path).fileName();
        for (const QString &other : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (other != own)
                QDir(folder.filePath(other)).removeRecursively();
        }
        QDir().mkpath(m_path);
    }
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes(headerSize + qsizetype(image.width()) * image.height() * 4, Qt::Uninitialized);
    std::memcpy(bytes.data(), magic, 4);
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    header[4] = uchar(image.width() & 0xff);
    header[5] = uchar(image.width() >> 8);
    header[6] = uchar(image.height() & 0xff);
    header[7] = uchar(image.height() >> 8);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + headerSize + qsizetype(y) * image.width() * 4, image.constScanLine(y),
                    size_t(image.width()) * 4);
    // Written beside and renamed into place, so that another instance never reads half an entry.
    const QString target = fileFor(key);
    QFile file(target + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qCDebug(lcImageDiskCache) << "Could not keep a rendered image:" << file.errorString();
        file.remove();
        return;
    }
    file.close();
    QFile::remove(target);
    if (!file.rename(target))
        file.remove();
}
