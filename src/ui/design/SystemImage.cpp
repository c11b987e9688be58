/*
 * Draws named SVG symbols from the resources, tinted in one colour, with three levels of caching.
 * There is a per-process renderer per name, the in-memory pixmap cache keyed by name, pixel size
 * and colour, and an image disk cache whose key also holds a digest of the SVG's bytes. pixmap
 * tries these in that order and renders only when both caches miss. paint and the widget's
 * paintEvent go through pixmap, while the widget's setters only store a value and schedule a
 * repaint.
 */
#include "ui/design/SystemImage.h"

#include "platform/ImageDiskCache.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtMath>

#include <memory>
#include <optional>

KIVO_LOGGING_CATEGORY(lcSystemImage, SystemImage)

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// One renderer per symbol, kept for the life of the process (main thread only).
QSvgRenderer *renderer(const QString &name)
{
    // A failed load is stored as a null entry too, so an unknown name warns once and later calls
    // return null at once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.constFind(name);
    if (found != renderers.constEnd())
        return found->get();
    std::shared_ptr<QSvgRenderer> loaded;
    if (SystemImage::exists(name))
        loaded = std::make_shared<QSvgRenderer>(resourcePath(name));
    if (!loaded || !loaded->isValid()) {
        qCWarning(lcSystemImage) << "No symbol named" << name;
        loaded.reset();
    }
    renderers.insert(name, loaded);
    return loaded.get();
}

// The name of a rendered symbol on disk: what it shows, at what size and colour, drawn from which
// SVG (a changed file is drawn again). Empty when the symbol does not exist.
QString diskKey(const QString &name, int pixels, const QColor &color)
{
    // The digest is read once per name per process. An unknown or unreadable symbol stores an
    // empty digest, which makes every later key for it empty, so nothing of it goes to disk.
    static QHash<QString, QString> digests;
    auto found = digests.constFind(name);
    if (found == digests.constEnd()) {
        QFile file(resourcePath(name));
        QByteArray digest;
        if (SystemImage::exists(name) && file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(16);
        found = digests.insert(name, QString::fromLatin1(digest));
    }
    if (found->isEmpty())
        return {};
    // A 32-pixel symbol in opaque white gives name-32-ffffffff-digest; the colour is always padded
    // to eight hex digits.
    return QStringLiteral("%1-%2-%3-%4")
        .arg(name)
        .arg(pixels)
        .arg(color.rgba(), 8, 16, QLatin1Char('0'))
        .arg(*found);
}

QImage tinted(QSvgRenderer &svg, QSize pixels, const QColor &color)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(0, 0), pixels));
    // SourceIn keeps each pixel's coverage from the SVG and replaces its colour, so the symbol
    // comes out in one colour whatever fills the SVG has.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}

SystemImage::SystemImage(const QString &name, qreal size, const DesignColor &color, qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
    , m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SystemImage::setName(const QString &name)
{
    m_name = name;
    update();
}

void SystemImage::setSymbolSize(qreal size)
{
    m_size = size;
    updateGeometry();
    update();
}

void SystemImage::setColor(const DesignColor &color)
{
    m_color = color;
    update();
}

void SystemImage::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize SystemImage::sizeHint() const
{
    // Rounded up so that a fractional size is not clipped: 17.5 gives an 18 by 18 hint.
    const int side = qCeil(m_size);
    return QSize(side, side);
}

bool SystemImage::exists(const QString &name)
{
    // A name with a slash is refused, so a name always stays a single file directly in the symbols
    // folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(resourcePath(name));
}

QStringList SystemImage::symbolNames()
{
    QStringList names;
    const QStringList files = QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString &file : files)
        names << file.chopped(4);
    return names;
}

QPixmap SystemImage::pixmap(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio)
{
    // Points times ratio, rounded up: 16 points at ratio 1.5 gives 24 pixels.
    const int pixels = qCeil(size * devicePixelRatio);
    const QString key = QStringLiteral("kivo-symbol/%1/%2/%3").arg(name).arg(pixels).arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // A zero or negative size returns null after the memory lookup, before anything is read or
    // drawn.
    if (pixels <= 0)
        return {};
    // Drawn at an earlier start: parsing and drawing the SVG costs more than reading the pixels.
    const QString stored = diskKey(name, pixels, color);
    std::optional<QImage> image = stored.isEmpty() ? std::nullopt : ImageDiskCache::symbols().load(stored);
    // A stored image of another size is drawn again, and the new one overwrites it.
    if (!image || image->size() != QSize(pixels, pixels)) {
        QSvgRenderer *svg = renderer(name);
        if (!svg)
            return {};
        image = tinted(*svg, QSize(pixels, pixels), color);
        if (!stored.isEmpty())
            ImageDiskCache::symbols().store(stored, *image);
    }
    QPixmap result = QPixmap::fromImage(*image);
    // With the ratio set, the pixmap paints at size points rather than size pixels.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

void SystemImage::paint(QPainter &painter, const QRectF &rect, const QString &name, qreal size, const QColor &color)
{
    const QPixmap symbol = pixmap(name, size, color, painter.device()->devicePixelRatioF());
    if (symbol.isNull())
        return;
    // Centred on rect by size in points, so a larger rect leaves equal margins on each side.
    const QRectF target(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
}

void SystemImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The opacity applies to the whole painted symbol.
    painter.setOpacity(m_opacity);
    paint(painter, rect(), m_name, m_size, m_color.resolve());
}
