/*
 * Tests ImagePreviewCell, the tile for an image attachment, and the ImagePreviewPopover it opens.
 * Each test gets a fresh top-level window, made in init and destroyed in cleanup. makeCell parents
 * tiles to that window, and a tile is removable only when it is given a callback, which is
 * connected to removeRequested. Data-driven rows call the popover's static dimension, display-size
 * and file-size helpers directly, and the last test checks the drag data that
 * DraggableImageModifier builds.
 */
#include "engine/ImageHelpers.h"
#include "ui/attachments/AttachmentRemoveButton.h"
#include "ui/attachments/DraggableImageModifier.h"
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/ImagePreviewPopover.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLocale>
#include <QMimeData>
#include <QTest>

#include <functional>

namespace {
// ARGB32 lets the drag test compare a decoded PNG or TIFF, converted back to this format, with the
// original.
QImage solidImage(int width, int height, QColor color = Qt::blue)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Popover labels are found by object name. A missing label gives a null string, so the comparison
// fails rather than crashing.
QString labelText(QWidget *popover, const QString &name)
{
    auto *label = popover->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}
}

class ImagePreviewCellTest : public QObject {
    Q_OBJECT
private:
    // Tiles are children of this window, so resetting it in cleanup deletes every tile a test
    // made.
    std::unique_ptr<QWidget> m_window;

    // Removable when given what a removal does.
    ImagePreviewCell *makeCell(const QImage &image, const std::function<void()> &onRemove,
                               const std::optional<QString> &source, const std::optional<QDateTime> &time = {})
    {
        // An empty std::function counts as no remove action and gives a Fixed tile.
        auto *cell = new ImagePreviewCell(image, onRemove ? AttachmentTile::Removable : AttachmentTile::Fixed, source,
                                          std::nullopt, time, m_window.get());
        if (onRemove)
            connect(cell, &AttachmentTile::removeRequested, this, onRemove);
        cell->move(20, 20);
        cell->show();
        return cell;
    }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void showsItsRemoveButtonOnlyWithARemoveAction()
    {
        int removed = 0;
        ImagePreviewCell *removable = makeCell(solidImage(10, 10), [&] { ++removed; }, QStringLiteral("Viewer"));
        ImagePreviewCell *fixed = makeCell(solidImage(10, 10), {}, QStringLiteral("Viewer"));
        // The tile is 80 points square, the space the thumbnail rects below are measured in.
        QCOMPARE(removable->size(), QSize(80, 80));
        QVERIFY(removable->removeButton());
        QVERIFY(!fixed->removeButton());
        QTest::mouseClick(removable->removeButton(), Qt::LeftButton);
        QCOMPARE(removed, 1);
        // The click on the remove button must not also open the preview.
        QVERIFY(!removable->showPreview());
    }

    void withoutASourceThereIsNoDividerAndNoPopoverHeader()
    {
        ImagePreviewCell *cell = makeCell(solidImage(10, 10), {}, std::nullopt, QDateTime::currentDateTime());
        // Without a source the thumbnail starts at y 16. With a source, below, it starts one point
        // lower, at 17.
        QCOMPARE(cell->thumbnailRect(), QRectF(0, 16, 80, 60));
        cell->openPreview();
        QVERIFY(cell->popover());
        QVERIFY(!cell->popover()->findChild<QLabel *>(QStringLiteral("titleLabel")));
        QVERIFY(!cell->popover()->findChild<QLabel *>(QStringLiteral("capturedAtLabel")));
        QCOMPARE(labelText(cell->popover(), QStringLiteral("dimensionsLabel")), QStringLiteral("Dimensions: 10 × 10"));

        ImagePreviewCell *named = makeCell(solidImage(10, 10), {}, QStringLiteral("Viewer"));
        QCOMPARE(named->thumbnailRect(), QRectF(0, 17, 80, 60));
    }

    void thePopoverDescribesTheImage()
    {
        // A fixed time, compared below with the system locale's short format.
        const QDateTime captured(QDate(2023, 1, 2), QTime(14, 5));
        const QImage image = solidImage(320, 200);
        ImagePreviewCell *cell = makeCell(image, [] {}, QStringLiteral("Not An Installed App"), captured);
        // A source name that matches no installed application gives no icon, and the tile falls
        // back to the "photo" symbol.
        QVERIFY(!cell->hasSourceIcon());
        QCOMPARE(cell->fallbackSymbol(), QStringLiteral("photo"));
        // A click at 40,50 inside the 80x80 tile opens the popover.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 50));
        QVERIFY(cell->showPreview());
        AttachmentPopover *popover = cell->popover();
        QVERIFY(popover->isVisible());
        QVERIFY(popover->windowFlags() & Qt::Popup);
        QCOMPARE(labelText(popover, QStringLiteral("titleLabel")), QStringLiteral("Image from Not An Installed App"));
        QCOMPARE(labelText(popover, QStringLiteral("capturedAtLabel")),
                 QStringLiteral("Captured at ") + QLocale::system().toString(QTime(14, 5), QLocale::ShortFormat));
        QCOMPARE(labelText(popover, QStringLiteral("dimensionsLabel")), QStringLiteral("Dimensions: 320 × 200"));
        // The size shown is that of the image encoded as JPEG at quality 0.7, so the expected text
        // is computed the same way.
        const qint64 bytes = ImageHelpers::jpegByteCount(image, 0.7);
        QCOMPARE(labelText(popover, QStringLiteral("fileSizeLabel")),
                 QStringLiteral("File size: ") + ImagePreviewPopover::fileSizeText(bytes));
        QVERIFY(popover->findChild<DraggableImageModifier *>());
        // The popover is at least 300 by 200 points.
        QCOMPARE(popover->width() >= 300 && popover->height() >= 200, true);
        // Below the tile, not over it.
        QVERIFY(popover->geometry().top() > cell->mapToGlobal(QPoint(0, cell->height())).y());

        popover->close();
        QVERIFY(!cell->showPreview());
    }

    void dimensionsAreWholePoints_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("pixelRatio");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QSize(1280, 720) << 1.0 << "1280 × 720";
        // 2559 x 1439 pixels at ratio 2 are 1279.5 x 719.5 points. The halves are dropped, giving
        // 1279 x 719.
        QTest::newRow("fractions dropped") << QSize(2559, 1439) << 2.0 << "1279 × 719";
        // A null QImage reads as 0 × 0 instead of failing.
        QTest::newRow("empty image") << QSize() << 1.0 << "0 × 0";
    }
    void dimensionsAreWholePoints()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, pixelRatio);
        QFETCH(QString, text);
        QImage image = pixels.isValid() ? solidImage(pixels.width(), pixels.height()) : QImage();
        image.setDevicePixelRatio(pixelRatio);
        QCOMPARE(ImagePreviewPopover::dimensionsText(image), text);
    }

    void theImageIsShownWholeAtUpTo600Points_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("small stays") << QSize(120, 80) << QSize(120, 80);
        // Scaled to fit 600 points, keeping the aspect ratio: 100 x 1000 times 0.6 gives 60 x 600,
        // and 3000 x 1500 times 0.2 gives 600 x 300. Smaller images are not enlarged.
        QTest::newRow("tall") << QSize(100, 1000) << QSize(60, 600);
        QTest::newRow("wide") << QSize(3000, 1500) << QSize(600, 300);
        QTest::newRow("empty") << QSize() << QSize(0, 0);
    }
    void theImageIsShownWholeAtUpTo600Points()
    {
        QFETCH(QSize, pixels);
        QFETCH(QSize, shown);
        const QImage image = pixels.isValid() ? solidImage(pixels.width(), pixels.height()) : QImage();
        QCOMPARE(ImagePreviewPopover::displaySize(image), shown);
    }

    void anUndecodableImageGivesAnEmptyTileAndZeroSizes()
    {
        ImagePreviewCell *cell = makeCell(QImage(), [] {}, QStringLiteral("Viewer"));
        // grab() forces a paint, which must work with a null image.
        cell->grab(); // paints without an image
        cell->openPreview();
        QCOMPARE(labelText(cell->popover(), QStringLiteral("dimensionsLabel")), QStringLiteral("Dimensions: 0 × 0"));
        // An undecodable image counts as 0 bytes.
        QCOMPARE(labelText(cell->popover(), QStringLiteral("fileSizeLabel")), QStringLiteral("File size: 0 bytes"));
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("one") << qint64(1) << "1 byte";
        QTest::newRow("bytes") << qint64(532) << "532 bytes";
        // Units step by 1000, not 1024: 2,000,000 bytes is exactly 2 MB and shows no decimals. How
        // many digits follow the point differs by unit, as these rows fix.
        QTest::newRow("kilobytes") << qint64(87'400) << "87 KB";
        QTest::newRow("megabytes") << qint64(1'450'000) << "1.4 MB";
        QTest::newRow("whole megabytes") << qint64(2'000'000) << "2 MB";
        QTest::newRow("gigabytes") << qint64(3'256'000'000) << "3.26 GB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The locale's decimal point is replaced with a dot, so the rows hold under any system
        // locale.
        QCOMPARE(ImagePreviewPopover::fileSizeText(bytes).replace(QLocale::system().decimalPoint(), "."), text);
    }

    void aClickOnTheTileWhileItsPopoverIsOpenClosesIt()
    {
        ImagePreviewCell *cell = makeCell(solidImage(10, 10), {}, QStringLiteral("Viewer"));
        cell->openPreview();
        AttachmentPopover *popover = cell->popover();
        const QPoint onTile = cell->mapToGlobal(QPoint(40, 40));
        // A Qt::Popup also receives presses outside itself. This press lands on the tile's own
        // area, and it must close the popover without reopening it.
        QMouseEvent press(QEvent::MouseButtonPress, popover->mapFromGlobal(onTile), onTile, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(popover, &press);
        QVERIFY(!cell->showPreview());
        // WA_NoMouseReplay keeps Qt from replaying the closing press to the tile underneath, which
        // would open the preview again.
        QVERIFY(popover->testAttribute(Qt::WA_NoMouseReplay));
    }

    void dragDataOffersPngJpegAndTiffInThatOrder()
    {
        const QImage image = solidImage(30, 20, QColor(10, 200, 30));
        std::unique_ptr<QMimeData> data(DraggableImageModifier::mimeData(image));
        QCOMPARE(data->formats(), (QStringList{"image/png", "image/jpeg", "image/tiff"}));
        const QImage png = QImage::fromData(data->data("image/png"), "png");
        // PNG and TIFF are lossless and give back the same pixels. JPEG is lossy, so only its size
        // is compared.
        QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), image);
        QCOMPARE(QImage::fromData(data->data("image/jpeg"), "jpeg").size(), image.size());
        QCOMPARE(QImage::fromData(data->data("image/tiff"), "tiff").convertToFormat(QImage::Format_ARGB32), image);

        // Every drag encodes the image anew.
        std::unique_ptr<QMimeData> again(DraggableImageModifier::mimeData(image));
        // Two encodings of the same image give byte-identical PNG.
        QCOMPARE(again->data("image/png"), data->data("image/png"));

        std::unique_ptr<QMimeData> empty(DraggableImageModifier::mimeData(QImage()));
        // A null image offers no format at all.
        QVERIFY(empty->formats().isEmpty());
    }
};

QTEST_MAIN(ImagePreviewCellTest)
#include "tst_ImagePreviewCell.moc"
