/*
 * Checks that ImageHelpers::jpegData encodes images as JPEG and keeps their pixel size, including
 * images with alpha or a device pixel ratio of 2. Quality comes from a 0–1 factor, compared byte
 * for byte with a QImageWriter set to factor × 100, and jpegByteCount must report the same length.
 * decoded reads the results back with a JPEG QImageReader. A null image gives no data and a count
 * of 0.
 */
#include "engine/ImageHelpers.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

namespace {
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // A fixed seed gives the same noise on every run, so byte comparisons against the reference
    // encoding repeat.
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate());
    }
    return image;
}

QImage decoded(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

QByteArray writtenAtQuality(const QImage &image, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return data;
}
}

class ImageHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsThePixelSize_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("opaque") << noise(64, 48) << QSize(64, 48);
        QTest::newRow("with alpha") << noise(7, 3, QImage::Format_ARGB32) << QSize(7, 3);
        QImage hiDpi = noise(40, 20);
        hiDpi.setDevicePixelRatio(2.0);
        // The expected size is in pixels, 40 × 20, not the 20 × 10 device-independent size.
        QTest::newRow("device pixel ratio 2") << hiDpi << QSize(40, 20);
        QTest::newRow("one pixel") << noise(1, 1) << QSize(1, 1);
    }

    void keepsThePixelSize()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, pixels);
        const auto data = ImageHelpers::jpegData(image, ImageHelpers::attachmentCompressionFactor);
        QVERIFY(data);
        QCOMPARE(decoded(*data).size(), pixels);
    }

    void anImageWithoutPixelsGivesNothing()
    {
        QVERIFY(!ImageHelpers::jpegData(QImage(), 0.7));
        QCOMPARE(ImageHelpers::jpegByteCount(QImage(), 0.7), 0);
    }

    void factorIsTheWriterQuality()
    {
        const QImage image = noise(80, 60);
        QCOMPARE(ImageHelpers::attachmentCompressionFactor, 0.7);
        // Factor 0.7 must give exactly the bytes of writer quality 70, and 1.0 those of quality
        // 100.
        QCOMPARE(ImageHelpers::jpegData(image, 0.7).value(), writtenAtQuality(image, 70));
        QCOMPARE(ImageHelpers::jpegData(image, 1.0).value(), writtenAtQuality(image, 100));
        // Noise does not compress well, so a low factor must visibly shrink the output.
        QVERIFY(ImageHelpers::jpegData(image, 0.1)->size() < ImageHelpers::jpegData(image, 1.0)->size());
    }

    void byteCountIsTheDataSize()
    {
        const QImage image = noise(33, 21);
        QCOMPARE(ImageHelpers::jpegByteCount(image, 0.7), ImageHelpers::jpegData(image, 0.7)->size());
    }
};

QTEST_GUILESS_MAIN(ImageHelpersTest)
#include "tst_ImageHelpers.moc"
