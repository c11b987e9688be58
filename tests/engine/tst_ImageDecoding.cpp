/*
 * Checks ImageDecoding against images encoded in memory with Qt. Ordinary PNG and BMP data decode
 * with and without a format hint, while missing files and non-image bytes give null images. A 7680
 * × 4320 JPEG must decode under the raised QImageReader allocation limit. A PNG whose header is
 * rewritten to claim 30000 × 30000 pixels must be refused. The helpers encoded, crc32 and
 * pngClaiming build these inputs; pngClaiming patches a real 1 × 1 PNG so that only its header
 * differs.
 */
#include "engine/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// Encodes into a byte array through a QBuffer; if saving fails the array stays empty, and a test
// would then see a null decode.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// Bitwise reflected CRC-32, as PNG chunks use: start from all ones, fold in each byte low bit
// first with the 0xEDB88320 mask, and invert the result at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims width × height pixels.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png = encoded(image, "png");
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ..., CRC after 13 data bytes.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The CRC covers the chunk type and its 13 data bytes, offsets 12 to 28 (4 + 13 = 17 bytes),
    // and sits right after them at offset 29. Rewriting it makes the reader refuse the file for
    // its claimed size, not for a bad checksum.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}
}

class ImageDecodingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesFilesAndData()
    {
        QImage image(12, 7, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QCOMPARE(ImageDecoding::fromData(encoded(image, "png")).size(), QSize(12, 7));
        // The same bytes are decoded once with the format guessed and once with an explicit hint.
        QCOMPARE(ImageDecoding::fromData(encoded(image, "png"), "png").size(), QSize(12, 7));
        QTemporaryDir dir;
        // The name has no extension, so fromFile can only learn that the file is BMP from its
        // content.
        const QString path = dir.filePath(QStringLiteral("picture"));
        QVERIFY(image.save(path, "bmp"));
        QCOMPARE(ImageDecoding::fromFile(path).size(), QSize(12, 7));
        QVERIFY(ImageDecoding::fromFile(dir.filePath(QStringLiteral("missing.png"))).isNull());
        QVERIFY(ImageDecoding::fromData("not an image").isNull());
        QVERIFY(ImageDecoding::fromData({}).isNull());
    }

    void aScreenshotOfSeveralMonitorsDecodes()
    {
        // Two 4K monitors side by side and one above: 7680 × 4320 pixels, more than Qt's default 128 MB.
        QImage screenshot(7680, 4320, QImage::Format_RGB32);
        screenshot.fill(QColor(30, 60, 90));
        const QByteArray jpeg = encoded(screenshot, "jpeg");
        // The source is dropped before decoding (7680 × 4320 × 4 bytes = 132,710,400 bytes), so
        // only the decoded copy is held.
        screenshot = QImage();
        QCOMPARE(ImageDecoding::fromData(jpeg, "jpeg").size(), QSize(7680, 4320));
        // After decoding, the process-wide QImageReader limit must equal ImageDecoding's own
        // value.
        QCOMPARE(QImageReader::allocationLimit(), ImageDecoding::allocationLimitMegabytes);
    }

    void anImageBeyondTheLimitIsRefused()
    {
        // 30000 × 30000 pixels would take 3.6 GB.
        QVERIFY(ImageDecoding::fromData(pngClaiming(30000, 30000), "png").isNull());
        // Refusal must not come from switching the limit off, since a limit of 0 disables the
        // check.
        QVERIFY(QImageReader::allocationLimit() > 0);
    }
};

QTEST_MAIN(ImageDecodingTest)
#include "tst_ImageDecoding.moc"
