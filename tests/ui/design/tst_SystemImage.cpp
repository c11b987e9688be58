/*
 * Tests SystemImage's symbols. Each name in its table must render at the asked size and scale in
 * one colour only, and unknown or path-like names must draw nothing. Rendered pixmaps persist
 * through ImageDiskCache, and an entry that is damaged on disk is drawn again. The widget form
 * must draw at its opacity and follow the application palette. paintedPixels is the shared check
 * for all of these, and cleanup restores the default palette after the palette test.
 */
#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "platform/ImageDiskCache.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmapCache>
#include <QPainter>
#include <QPalette>
#include <QTest>

namespace {

// The number of opaque pixels, or -1 when one of them is not in color (edges are left out).
int paintedPixels(const QImage &image, const QColor &color)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Partly transparent pixels are anti-aliased edges, so they are skipped rather than
            // compared.
            if (pixel.alpha() != 255)
                continue;
            // rgb() drops alpha, so only the colour of opaque pixels is compared.
            if (pixel.rgb() != color.rgb())
                return -1;
            ++painted;
        }
    }
    return painted;
}

}

class SystemImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QApplication::setPalette(QPalette()); }

    void everySymbolOfTheTableRendersInItsColour()
    {
        const QStringList names = SystemImage::symbolNames();
        // The lower bound stops an empty table from passing the loop vacuously.
        QVERIFY(names.size() >= 50);
        for (const QString &name : names) {
            QVERIFY2(SystemImage::exists(name), qPrintable(name));
            const QImage image = SystemImage::pixmap(name, 16, QColor(200, 30, 60), 2).toImage();
            // Size 16 at scale 2 gives 32x32 device pixels.
            QCOMPARE(image.size(), QSize(32, 32));
            // More than 20 opaque pixels, all in the given colour, means the symbol actually drew
            // something.
            QVERIFY2(paintedPixels(image.convertToFormat(QImage::Format_ARGB32), QColor(200, 30, 60)) > 20,
                     qPrintable(name));
        }
    }

    void symbolsOfTheChatWindowExist()
    {
        for (const char *name : {"arrow.up.circle.fill", "stop.circle.fill", "xmark.circle.fill", "doc.on.doc",
                                 "checkmark", "photo", "plus", "trash", "gearshape.fill", "magnifyingglass"})
            QVERIFY2(SystemImage::exists(QString::fromLatin1(name)), name);
    }

    void unknownOrPathLikeNamesDrawNothing()
    {
        QVERIFY(!SystemImage::exists(QStringLiteral("no.such.symbol")));
        // A name shaped like a path is refused the same way as an unknown one.
        QVERIFY(!SystemImage::exists(QStringLiteral("../symbols/plus")));
        QVERIFY(!SystemImage::exists(QString()));
        QVERIFY(SystemImage::pixmap(QStringLiteral("no.such.symbol"), 12, Qt::black).isNull());
        SystemImage view(QStringLiteral("no.such.symbol"), 12);
        view.resize(view.sizeHint());
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // The widget still takes a size but paints no opaque pixel.
        QCOMPARE(paintedPixels(image, Qt::black), 0);
    }

    // A start shows a symbol drawn at an earlier start from disk; an entry that cannot be read whole
    // is drawn again.
    void aSymbolDrawnOnceIsReadFromDiskAfterwards()
    {
        const QColor red(200, 30, 60);
        const QImage drawn = SystemImage::pixmap(QStringLiteral("plus"), 24, red).toImage();
        const QDir folder(ImageDiskCache::symbols().path());
        const QStringList entries = folder.entryList({QStringLiteral("plus-24-*")}, QDir::Files);
        // Exactly one entry exists on disk for this symbol at size 24, whatever the rest of its
        // key holds.
        QCOMPARE(entries.size(), 1);

        // What the disk holds is what the next start shows.
        QImage marked(24, 24, QImage::Format_ARGB32_Premultiplied);
        marked.fill(QColor(0, 0, 255));
        // The cache is opened at the parent of the symbols folder and the marked image is stored
        // under the same key. Clearing QPixmapCache forces the next lookup past memory, so reading
        // blue at (0,0) shows the disk entry was used.
        ImageDiskCache(QFileInfo(folder.path()).path(), QStringLiteral(KIVO_VERSION))
            .store(QFileInfo(entries.first()).completeBaseName(), marked);
        QPixmapCache::clear();
        QCOMPARE(SystemImage::pixmap(QStringLiteral("plus"), 24, red).toImage().pixelColor(0, 0), QColor(0, 0, 255));

        QFile entry(folder.filePath(entries.first()));
        // Cutting one byte off leaves an entry that cannot be read whole. The symbol is then drawn
        // again, equal to the first drawing, and it stays equal on the next lookup.
        QVERIFY(entry.resize(entry.size() - 1));
        QPixmapCache::clear();
        QCOMPARE(SystemImage::pixmap(QStringLiteral("plus"), 24, red).toImage(), drawn);
        QPixmapCache::clear();
        QCOMPARE(SystemImage::pixmap(QStringLiteral("plus"), 24, red).toImage(), drawn);
    }

    void viewDrawsAtItsOpacityAndFollowsThePalette()
    {
        QWidget host;
        QPalette light;
        light.setColor(QPalette::Window, Qt::white);
        light.setColor(QPalette::WindowText, QColor(0, 0, 255));
        QApplication::setPalette(light);

        // The colour given here follows the palette's WindowText: it is blue below, then red after
        // the palette changes.
        auto *image = new SystemImage(QStringLiteral("stop.circle.fill"), 24, DesignSystem::Colors::primary, 0.5, &host);
        QCOMPARE(image->sizeHint(), QSize(24, 24));
        image->resize(image->sizeHint());
        QImage shot(24, 24, QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        image->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        // The centre of the filled circle: the colour at half opacity.
        const QColor centre = shot.pixelColor(12, 4);
        QCOMPARE(centre.rgb(), QColor(0, 0, 255).rgb());
        // Half of 255 rounds to 127 or 128, which is well within the 0.02 tolerance.
        QVERIFY(qAbs(centre.alphaF() - 0.5) < 0.02);

        QPalette dark = light;
        dark.setColor(QPalette::WindowText, QColor(255, 0, 0));
        // The widget is not updated by hand, so the next render must pick up the new palette by
        // itself.
        QApplication::setPalette(dark);
        shot.fill(Qt::transparent);
        image->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(shot.pixelColor(12, 4).rgb(), QColor(255, 0, 0).rgb());
    }
};

QTEST_MAIN(SystemImageTest)
#include "tst_SystemImage.moc"
