/*
 * Checks ImageDiskCache, which stores images under string keys in a folder tied to a version
 * string. An image written by one cache object must be read back pixel for pixel by another object
 * over the same folder and version. Damaged entry files, keys that could leave the folder, and
 * entries from an older version must all read as missing.
 */
#include "platform/ImageDiskCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives each pixel its own colour and alpha, premultiplied to match the format, so any change to
// pixels or their order during a round trip shows in the compare.
QImage sample(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qPremultiply(qRgba(x * 3, y * 5, (x + y) % 256, (x * y) % 256)));
    }
    return image;
}

}

class ImageDiskCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anImageComesBackAsItWasStored_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("one pixel") << QSize(1, 1);
        QTest::newRow("a symbol") << QSize(24, 24);
        QTest::newRow("wide, with alpha") << QSize(300, 80);
    }

    void anImageComesBackAsItWasStored()
    {
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QImage image = sample(size.width(), size.height());
        // Every step builds a new cache object, so the round trip goes through the disk and not
        // through memory.
        ImageDiskCache(dir.path(), QStringLiteral("1.0")).store(QStringLiteral("plus-24-ff000000-abc"), image);
        // Another run reads it.
        const std::optional<QImage> loaded
            = ImageDiskCache(dir.path(), QStringLiteral("1.0")).load(QStringLiteral("plus-24-ff000000-abc"));
        QVERIFY(loaded);
        QCOMPARE(*loaded, image);
        // A key that differs in one part is not found.
        QVERIFY(!ImageDiskCache(dir.path(), QStringLiteral("1.0")).load(QStringLiteral("plus-24-ffffffff-abc")));
    }

    void aDamagedEntryIsMissing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The control entry is an 8-byte header followed by 8 payload bytes; every other row cuts,
        // extends or replaces it.
        QByteArray whole("KIMG\x02\x00\x01\x00", 8);
        whole += QByteArray(8, '\x7f');
        QTest::newRow("whole (the control)") << whole;
        QTest::newRow("cut short") << whole.left(whole.size() - 1);
        QTest::newRow("too long") << whole + 'x';
        QTest::newRow("header only") << whole.left(8);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another format") << QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(8, '\0');
        QTest::newRow("no width") << QByteArray("KIMG\x00\x00\x01\x00", 8);
    }

    void aDamagedEntryIsMissing()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        ImageDiskCache cache(dir.path(), QStringLiteral("1.0"));
        // The entry file is written straight into the cache's folder, named by its key plus .kimg,
        // without going through store.
        QVERIFY(QDir().mkpath(cache.path()));
        QFile file(cache.path() + QStringLiteral("/entry.kimg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Only the control row may load; every other shape of the file must read as missing.
        const bool control = QByteArray(QTest::currentDataTag()).startsWith("whole");
        QCOMPARE(cache.load(QStringLiteral("entry")).has_value(), control);
    }

    void keysThatCouldLeaveTheFolderAreNeverUsed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("parent") << "../outside";
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("hidden") << ".entry";
        QTest::newRow("empty") << "";
        QTest::newRow("space") << "a b";
        QTest::newRow("trailing line break") << "entry\n";
        QTest::newRow("back slash") << "a\\b";
        QTest::newRow("letter beyond ASCII") << QStringLiteral("caf\u00e9");
        QTest::newRow("too long") << QString(201, u'a');
    }

    void keysThatCouldLeaveTheFolderAreNeverUsed()
    {
        QFETCH(QString, key);
        QTemporaryDir dir;
        // The cache lives in a subfolder, so the listing below catches both a file escaping the
        // folder and the folder itself being created.
        ImageDiskCache cache(dir.filePath(QStringLiteral("cache")), QStringLiteral("1.0"));
        cache.store(key, sample(4, 4));
        QVERIFY(!cache.load(key));
        // Nothing may exist at all, not even the cache folder, so a bad key must be refused before
        // anything is written.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void aNewVersionStartsAfreshAndRemovesTheOld()
    {
        QTemporaryDir dir;
        ImageDiskCache(dir.path(), QStringLiteral("1.0")).store(QStringLiteral("plus"), sample(4, 4));
        // A cache with a newer version does not see the older entry.
        ImageDiskCache next(dir.path(), QStringLiteral("1.1"));
        QVERIFY(!next.load(QStringLiteral("plus")));
        next.store(QStringLiteral("minus"), sample(4, 4));
        // By the time of this store only the v1.1 folder is left; the older version's folder has
        // been removed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("v1.1")});
        QVERIFY(next.load(QStringLiteral("minus")));
    }
};

QTEST_GUILESS_MAIN(ImageDiskCacheTest)
#include "tst_ImageDiskCache.moc"
