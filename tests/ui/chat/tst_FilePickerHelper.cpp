/*
 * Tests FilePickerHelper, which opens one non-modal image file dialog when selectPhoto is posted,
 * adds the images that are picked or dropped to the chat view model's pending attachments, and
 * names the app they came from. Fixture files are written once into a temporary directory: three
 * solid images of distinct sizes, a text file, a .png file that is not an image and a folder with
 * an image-like name. Each test gets a fresh ChatFixture, window and helper. Images are decoded on
 * the global thread pool, so tests drain it with finishLoads before counting attachments, and
 * cleanup removes leftover dialogs and drains loads before the fixture goes.
 */
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "support/ChatFixture.h"
#include "ui/chat/FilePickerHelper.h"
#include "ui/chat/ImageMenuButtonView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {
// Counts visible top-level file dialogs directly, so a test can detect a second dialog that the
// helper's own pointer would not show.
QList<QFileDialog *> openDialogs()
{
    QList<QFileDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

// Lets every decode that was started finish and hand its images over.
void finishLoads()
{
    // Waits up to 30000 ms for the pool, then processes events so that anything the finished tasks
    // posted back to this thread is delivered before counting.
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
}

// Local file URL for a fixture file; the drop rows start from it.
QUrl fileUrl(const QTemporaryDir &dir, const QString &name)
{
    return QUrl::fromLocalFile(dir.filePath(name));
}
}

class FilePickerHelperTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_files;
    std::unique_ptr<ChatFixture> m_chat;
    std::unique_ptr<QWidget> m_window;
    FilePickerHelper *m_helper = nullptr;

    // The view model's current pending image attachments, in the order they were added.
    QList<ImageAttachment> pending() const { return m_chat->viewModel.selectedImageAttachments(); }

    // The image size identifies each image after decoding: wide.png decodes to 64x32 and tall.jpg
    // to 20x50.
    void writeImage(const QString &name, QSize size, const char *format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(m_files.filePath(name), format));
    }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_files.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // Three formats with three distinct sizes let a test tell which files were added and in
        // what order.
        writeImage(QStringLiteral("wide.png"), QSize(64, 32), "png");
        writeImage(QStringLiteral("tall.jpg"), QSize(20, 50), "jpeg");
        writeImage(QStringLiteral("square.bmp"), QSize(16, 16), "bmp");
        writeFile(QStringLiteral("notes.txt"), "just text\n");
        writeFile(QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\n but not really");
        // A folder whose name ends in .png, used to show that the extension alone does not make a
        // drop acceptable.
        QVERIFY(QDir(m_files.path()).mkdir(QStringLiteral("folder.png")));
    }

    void init()
    {
        m_chat = std::make_unique<ChatFixture>();
        m_window = std::make_unique<QWidget>();
        // The source-name callback always answers "Files", so picked images are expected to carry
        // that name.
        m_helper = new FilePickerHelper(m_chat->viewModel, m_window.get(),
                                        [] { return std::optional<QString>(QStringLiteral("Files")); });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Dialogs are deleted and loads drained before the window and view model are destroyed, so
        // no late decode writes into a destroyed fixture.
        for (QFileDialog *dialog : openDialogs())
            delete dialog;
        finishLoads();
        m_window.reset();
        m_chat.reset();
    }

    // Posting selectPhoto twice must still leave exactly one dialog, the one the helper reports as
    // openPanel.
    void selectPhotoOpensOneNonModalImageDialog()
    {
        // The helper takes up no room of its own: its size is empty.
        QVERIFY(m_helper->size().isEmpty());
        NotificationCenter::defaultCenter().post(NotificationName::selectPhoto);
        NotificationCenter::defaultCenter().post(NotificationName::selectPhoto);
        QCOMPARE(openDialogs().size(), 1);
        QFileDialog *dialog = openDialogs().first();
        QCOMPARE(dialog, m_helper->openPanel());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        // Filters are joined into one string so each pattern can be checked by substring: every
        // listed image pattern must be present and *.txt absent.
        const QString filter = dialog->nameFilters().join(' ');
        for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp", "*.webp", "*.tiff"})
            QVERIFY2(filter.contains(QLatin1String(pattern)), pattern);
        QVERIFY(!filter.contains(QLatin1String("*.txt")));
        // The first dialog opens in the home directory.
        QCOMPARE(QDir(dialog->directory()), QDir::home());
    }

    // The menu button's selectImageRequested is relayed here to selectPhoto, so its Add File entry
    // must reach the same single dialog.
    void theAddFileMenuEntryOpensTheSameDialog()
    {
        ImageMenuButtonView button;
        connect(&button, &ImageMenuButtonView::selectImageRequested, this,
                [] { NotificationCenter::defaultCenter().post(NotificationName::selectPhoto); });
        // The tooltip shows Ctrl+Shift+P in the platform's native spelling.
        QCOMPARE(button.toolTip(), QStringLiteral("Add image (%1)")
                                       .arg(QKeySequence(QStringLiteral("Ctrl+Shift+P")).toString(QKeySequence::NativeText)));
        QTest::mouseClick(&button, Qt::LeftButton);
        // The menu pops up after events, hence QTRY; it is hidden again before its action is
        // triggered.
        QTRY_VERIFY(button.addFileMenu()->isVisible());
        QCOMPARE(button.addFileMenu()->actions().size(), 1);
        button.addFileMenu()->hide();
        // QAction text shows its shortcut after a tab, so the entry reads "Add File" followed by a
        // tab.
        QVERIFY(button.addFileAction()->text().startsWith(QStringLiteral("Add File\t")));
        button.addFileAction()->trigger();
        QCOMPARE(openDialogs().size(), 1);
        NotificationCenter::defaultCenter().post(NotificationName::selectPhoto);
        QCOMPARE(openDialogs().size(), 1);
    }

    // A text file placed between two images is skipped, and the images keep the order in which
    // they were named.
    void pickingImagesAndATextFileAddsTheImagesInOrder()
    {
        m_helper->showFilePicker();
        QFileDialog *dialog = m_helper->openPanel();
        QVERIFY(dialog);
        dialog->setDirectory(m_files.path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // The widget dialog in ExistingFiles mode takes several files as quoted names separated by
        // spaces.
        name->setText(QStringLiteral("\"wide.png\" \"notes.txt\" \"tall.jpg\""));
        QMetaObject::invokeMethod(dialog, "accept");
        // QTRY waits for the two images; after finishLoads the count is checked again so that no
        // third attachment follows later.
        QTRY_COMPARE(pending().size(), 2);
        finishLoads();
        QCOMPARE(pending().size(), 2);
        QCOMPARE(QImage::fromData(pending().at(0).imageData).size(), QSize(64, 32));
        QCOMPARE(QImage::fromData(pending().at(1).imageData).size(), QSize(20, 50));
        QCOMPARE(pending().at(0).sourceApp, QStringLiteral("Files"));
        QTRY_VERIFY(!m_helper->openPanel());
        // The next dialog opens where this one was left.
        m_helper->showFilePicker();
        // The next dialog reopens in the directory the previous one was left in.
        QCOMPARE(QDir(m_helper->openPanel()->directory()), QDir(m_files.path()));
    }

    // Rejecting adds nothing, the dialog is then deleted (the QPointer turns null), and a new
    // dialog can be opened afterwards.
    void cancellingAddsNothing()
    {
        m_helper->showFilePicker();
        QPointer<QFileDialog> dialog = m_helper->openPanel();
        dialog->reject();
        finishLoads();
        QVERIFY(pending().isEmpty());
        QTRY_VERIFY(!dialog);
        m_helper->showFilePicker();
        QVERIFY(m_helper->openPanel());
    }

    // Each row gives the URLs, at most one MIME format with its bytes, whether the drop is
    // accepted and the image sizes added, in order. Acceptance follows what the drop offers, not
    // whether it decodes, so undecodable image data or files are accepted but add nothing.
    void drops_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<QSize>>("added");
        const QByteArray none;
        const QString noFormat;
        QByteArray png;
        {
            // PNG bytes encoded in memory from a 7x3 image serve the rows that drop raw image
            // data.
            QImage image(7, 3, QImage::Format_RGB32);
            image.fill(Qt::yellow);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "png");
        }
        QTest::newRow("an image file") << QList{fileUrl(m_files, "wide.png")} << noFormat << none << true
                                       << QList{QSize(64, 32)};
        QTest::newRow("image and text files")
            << QList{fileUrl(m_files, "notes.txt"), fileUrl(m_files, "tall.jpg")} << noFormat << none << true
            << QList{QSize(20, 50)};
        QTest::newRow("several images") << QList{fileUrl(m_files, "square.bmp"), fileUrl(m_files, "wide.png"),
                                                 fileUrl(m_files, "tall.jpg")}
                                        << noFormat << none << true << QList{QSize(16, 16), QSize(64, 32), QSize(20, 50)};
        QTest::newRow("text") << QList<QUrl>{} << "text/plain" << QByteArray("hello") << false << QList<QSize>{};
        QTest::newRow("a text file") << QList{fileUrl(m_files, "notes.txt")} << noFormat << none << false
                                     << QList<QSize>{};
        // Folders, missing files, remote URLs and files on another host are all refused when
        // nothing else comes with them.
        QTest::newRow("a folder") << QList{fileUrl(m_files, "folder.png")} << noFormat << none << false
                                  << QList<QSize>{};
        QTest::newRow("a missing file") << QList{fileUrl(m_files, "missing.png")} << noFormat << none << false
                                        << QList<QSize>{};
        QTest::newRow("a remote image") << QList{QUrl("https://example.com/picture.png")} << noFormat << none << false
                                        << QList<QSize>{};
        // Same local path, but with a host set, so the URL no longer points to this machine.
        QUrl otherHost = fileUrl(m_files, "wide.png");
        otherHost.setHost(QStringLiteral("fileserver"));
        QTest::newRow("a file on another host") << QList{otherHost} << noFormat << none << false << QList<QSize>{};
        // Raw image/png bytes are accepted without any URL, and also when a remote URL comes with
        // them.
        QTest::newRow("image data") << QList<QUrl>{} << "image/png" << png << true << QList{QSize(7, 3)};
        QTest::newRow("a remote URL with image data")
            << QList{QUrl("http://example.com/a.png")} << "image/png" << png << true << QList{QSize(7, 3)};
        // Accepted yet empty-handed: the data or the file is offered as an image but does not
        // decode.
        QTest::newRow("image data that does not decode")
            << QList<QUrl>{} << "image/png" << QByteArray("garbage") << true << QList<QSize>{};
        QTest::newRow("an image file that does not decode")
            << QList{fileUrl(m_files, "broken.png")} << noFormat << none << true << QList<QSize>{};
        QTest::newRow("nothing") << QList<QUrl>{} << noFormat << none << false << QList<QSize>{};
    }
    // canHandleDrop and handleImageDrop must agree on every row; then the decoded sizes of all
    // pending attachments are compared in order.
    void drops()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(QList<QSize>, added);
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!format.isEmpty())
            data.setData(format, bytes);
        // canHandleDrop is static and only inspects the data; handleImageDrop adds the images to
        // the given view model.
        QCOMPARE(FilePickerHelper::canHandleDrop(&data), accepted);
        QCOMPARE(FilePickerHelper::handleImageDrop(&data, m_chat->viewModel), accepted);
        finishLoads();
        QList<QSize> sizes;
        for (const ImageAttachment &attachment : pending())
            sizes.append(QImage::fromData(attachment.imageData).size());
        QCOMPARE(sizes, added);
    }

    // An image carried as a QImage through setImageData is accepted and added once.
    void anImageFromAnotherQtViewIsTakenAsIs()
    {
        QImage image(9, 9, QImage::Format_RGB32);
        image.fill(Qt::green);
        QMimeData data;
        // The source callback answers nullopt, which must name the source "Unknown App".
        data.setImageData(image);
        QVERIFY(FilePickerHelper::canHandleDrop(&data));
        QVERIFY(FilePickerHelper::handleImageDrop(&data, m_chat->viewModel, [] { return std::nullopt; }));
        finishLoads();
        QCOMPARE(pending().size(), 1);
        QCOMPARE(pending().first().sourceApp, QStringLiteral("Unknown App"));
    }

    // A non-empty name is used as it is; an empty string and no answer both give "Unknown App".
    void theSourceIsTheFrontApplicationOrUnknownApp()
    {
        QCOMPARE(FilePickerHelper::sourceName([] { return std::optional<QString>(QStringLiteral("Gimp")); }),
                 QStringLiteral("Gimp"));
        QCOMPARE(FilePickerHelper::sourceName([] { return std::optional<QString>(QString()); }),
                 QStringLiteral("Unknown App"));
        QCOMPARE(FilePickerHelper::sourceName([] { return std::optional<QString>(); }), QStringLiteral("Unknown App"));
    }
};

QTEST_MAIN(FilePickerHelperTest)
#include "tst_FilePickerHelper.moc"
