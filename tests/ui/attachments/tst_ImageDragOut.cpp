// kivo-test-env: x11
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/ImagePreviewPopover.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

// Drags the image of a popover out to another process and checks what arrives there.
namespace {

// The other application: a window that takes image drops and writes down what it got.
class Receiver : public QWidget {
public:
    // report is the path this process writes its findings to. The same path with ".ready" appended
    // tells the test where to drop.
    explicit Receiver(const QString &report)
        : m_report(report)
    {
        setWindowTitle(QStringLiteral("Receiver"));
        setAcceptDrops(true);
        resize(300, 300);
    }

protected:
    // The drop is accepted only when image/png is offered, so it arrives only if the source puts
    // PNG in the drag.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(QStringLiteral("image/png")))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        // Writes two lines: the offered image/ formats, space-separated in the order given, then
        // the decoded PNG's width and height, e.g. "image/png image/jpeg image/tiff\n120x90\n". A
        // PNG that does not decode gives 0x0.
        const QImage png = QImage::fromData(event->mimeData()->data(QStringLiteral("image/png")), "png");
        const QStringList images = event->mimeData()->formats().filter(QStringLiteral("image/"));
        write(images.join(QLatin1Char(' ')) + QLatin1Char('\n') + QString::number(png.width()) + QLatin1Char('x')
              + QString::number(png.height()) + QLatin1Char('\n'));
        event->acceptProposedAction();
        // The quit is queued so the drop finishes before the event loop ends. The process then
        // exits, and the test waits for that.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    void showEvent(QShowEvent *) override
    {
        // Queued so the window is placed and shown before its centre is read. The centre is
        // written in global coordinates as "x y", and it is the point the pointer is dragged to.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QPoint centre = mapToGlobal(rect().center());
                // QSaveFile writes to a temporary file and renames it on commit, so the polling
                // test never reads a half-written file.
                QSaveFile ready(m_report + QStringLiteral(".ready"));
                ready.open(QIODevice::WriteOnly);
                ready.write(QByteArray::number(centre.x()) + ' ' + QByteArray::number(centre.y()));
                ready.commit();
            },
            Qt::QueuedConnection);
    }

private:
    void write(const QString &text)
    {
        QSaveFile file(m_report);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.commit();
    }
    QString m_report;
};

// Runs as the second process: argv[2] is the report path the test passes after --receiver. The
// window is moved to 800,200, away from the source window at 40,40.
int runReceiver(int argc, char **argv)
{
    QApplication app(argc, argv);
    Receiver receiver(QString::fromLocal8Bit(argv[2]));
    receiver.move(800, 200);
    receiver.show();
    return app.exec();
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}

class ImageDragOutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theImageOfThePopoverDragsOutAsPng()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report"));
        QProcess receiver;
        receiver.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same test binary with --receiver, so the drop crosses into another process.
        receiver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--receiver"), report});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report + QStringLiteral(".ready")), 20000);
        // target holds the receiver's centre as two strings, x then y.
        const QStringList target = readAll(report + QStringLiteral(".ready")).split(QLatin1Char(' '));

        QWidget window;
        window.setWindowTitle(QStringLiteral("Source"));
        window.resize(200, 200);
        window.move(40, 40);
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 90));
        auto *cell = new ImagePreviewCell(image, AttachmentTile::Fixed, QStringLiteral("Viewer"), std::nullopt, std::nullopt, &window);
        cell->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cell->openPreview();
        auto *popover = qobject_cast<ImagePreviewPopover *>(cell->popover());
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        // The drag starts at the global centre of the popover's image view.
        const QPoint from = popover->imageView()->mapToGlobal(popover->imageView()->rect().center());

        QProcess drag;
        drag.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString x = QString::number(from.x()), y = QString::number(from.y());
        // xdotool moves the real pointer through the X server. The button is pressed, then the
        // pointer is nudged 15 pixels, past Qt's usual start-drag distance. It then moves onto the
        // receiver's centre and makes two small moves so the target gets drag-move events, and the
        // button is released. The sleeps give each step time to be delivered.
        drag.start(QStringLiteral("xdotool"),
                   {"mousemove", x, y, "sleep", "0.3", "mousedown", "1", "sleep", "0.2",
                    "mousemove_relative", "--", "15", "0", "sleep", "0.3",
                    "mousemove", target.value(0), target.value(1), "sleep", "0.4",
                    "mousemove_relative", "--", "5", "5", "sleep", "0.4",
                    "mousemove_relative", "--", "5", "5", "sleep", "0.4", "mouseup", "1"});
        // The report exists only after a drop. The test then waits for xdotool to have let go
        // before it reads the report.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(drag.state(), QProcess::NotRunning, 10000);
        // All three formats the drag offered arrive, and the PNG keeps the source image's 120x90.
        QCOMPARE(readAll(report), QStringLiteral("image/png image/jpeg image/tiff\n120x90\n"));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.state(), QProcess::NotRunning, 10000);
    }
};

// One executable is both the test and the receiver: --receiver with a report path runs the
// receiver before any test is set up.
int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--receiver") == 0)
        return runReceiver(argc, argv);
    QApplication app(argc, argv);
    ImageDragOutTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ImageDragOut.moc"
