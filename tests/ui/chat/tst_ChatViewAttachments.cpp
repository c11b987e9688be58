/*
 * Tests how the chat view handles image attachments: the preview strip and image button in the
 * input bar, the file dialog opened by the photo notification and by the button, and drags of
 * files, image data and text onto the view and its editor. A temporary directory made once per run
 * holds a 48 by 24 PNG and a text file that serve as drag sources. Each test gets a fresh fixture
 * with one provider and a shown 300 by 480 view. Cleanup deletes leftover file dialogs, waits for
 * the global thread pool, then destroys the view before the fixture it was built from.
 */
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "support/ChatWindowFixture.h"
#include "ui/chat/AttachmentsPreviewView.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/ImageMenuButtonView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/SendButtonView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

namespace {
// Collects only the visible top-level file dialogs, so a test can count the dialogs it opened and
// cleanup can delete them.
QList<QFileDialog *> openDialogs()
{
    QList<QFileDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}
}

class ChatViewAttachmentsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_files;
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<ChatView> m_view;

    ChatViewModel &vm() { return m_f->chat.viewModel; }
    // Strip and button are looked up by type among the input view's children, so either is null if
    // the input bar lacks it, which the first test checks.
    AttachmentsPreviewView *strip() { return m_view->inputView()->findChild<AttachmentsPreviewView *>(); }
    ImageMenuButtonView *imageButton() { return m_view->inputView()->findChild<ImageMenuButtonView *>(); }

    // Drags data over the chat view; whether the drag is taken.
    bool dragEnter(QMimeData &data)
    {
        // The enter event goes straight to the view at its centre, bypassing the window's search
        // for the widget under the pointer.
        QDragEnterEvent enter(m_view->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &enter);
        return enter.isAccepted();
    }
    bool drop(QMimeData &data)
    {
        // Like dragEnter, this is sent directly to the view with no enter or move before it.
        QDropEvent drop(m_view->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &drop);
        return drop.isAccepted();
    }

    // Drags data over the window and drops it at a point of widget, the way the platform delivers a
    // drag: to the window, which finds the widget under the pointer. Whether the drop was taken.
    bool dropOnto(QWidget *widget, QMimeData &data)
    {
        QWindow *window = m_view->windowHandle();
        // The point is taken in the view's coordinates because the view is shown as its own
        // top-level window, so they match the window handle's coordinates.
        const QPoint at = widget->mapTo(m_view.get(), widget->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        // A refused move ends the drag with a leave event, as a real drag would, so no drop is
        // sent and any drop-target state set on enter is cleared.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(window, &leave);
            return false;
        }
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        return drop.isAccepted();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // The sending test checks that this 48 by 24 size survives into the sent message.
        QImage image(48, 24, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QVERIFY(image.save(m_files.filePath(QStringLiteral("shot.png"))));
        QFile text(m_files.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("text\n");
    }
    void init()
    {
        // Removing the setting makes every test start with the input buttons shown; one test turns
        // it on.
        UserDefaults::standard().remove(SettingsKeys::hideInputButtons);
        m_f = std::make_unique<ChatWindowFixture>();
        m_f->addProvider();
        m_view = std::make_unique<ChatView>(vm(), m_f->appState, m_f->providers, m_f->chat.personas);
        m_view->resize(300, 480);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // Deleting dialogs left by the dialog test keeps them from counting in later tests.
        for (QFileDialog *dialog : openDialogs())
            delete dialog;
        // Waits up to 30 seconds so no pool task is still running when the view and fixture are
        // destroyed.
        QThreadPool::globalInstance()->waitForDone(30000);
        // The view goes first because it was built from the fixture's view model, app state,
        // providers and personas.
        m_view.reset();
        m_f.reset();
    }

    void theInputBarHoldsTheStripAndTheImageButton()
    {
        QVERIFY(strip());
        QVERIFY(strip()->isHidden());
        QVERIFY(imageButton());
        QVERIFY(imageButton()->isVisible());
        SendButtonView *send = m_view->inputView()->sendButton();
        QCOMPARE(imageButton()->parentWidget(), send->parentWidget());
        // The image button shares the send button's parent and ends left of it.
        QVERIFY(imageButton()->geometry().right() < send->geometry().left());

        // Any pending attachment, here a text one, is enough to bring the strip up.
        vm().attachments().addText({QStringLiteral("pending"), QStringLiteral("Editor"), std::nullopt,
                                    QDateTime::currentDateTime()});
        QTRY_VERIFY(strip()->isVisible());
        QCOMPARE(strip()->height(), AttachmentsPreviewView::stripHeight);
        QWidget *editor = m_view->inputView()->editor();
        // The strip's bottom edge must be at or above the editor's top edge, so the strip sits
        // above the editor once layout settles.
        QTRY_VERIFY(strip()->mapTo(m_view.get(), QPoint(0, strip()->height())).y()
                    <= editor->mapTo(m_view.get(), QPoint(0, 0)).y());

        // Hiding the input buttons takes effect on the notification and hides the image button but
        // never the strip.
        UserDefaults::standard().setBool(SettingsKeys::hideInputButtons, true);
        NotificationCenter::defaultCenter().post(NotificationName::inputSettingsChanged);
        QVERIFY(!imageButton()->isVisible());
        QVERIFY(strip()->isVisible());
    }

    void selectPhotoAndTheImageButtonOpenOneDialog()
    {
        NotificationCenter::defaultCenter().post(NotificationName::selectPhoto);
        // The notification opens one dialog; triggering the button's action while it is open must
        // not add a second.
        QCOMPARE(openDialogs().size(), 1);
        imageButton()->addFileAction()->trigger();
        QCOMPARE(openDialogs().size(), 1);
    }

    void dragsThatCarryNoImageAreRefused_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QList<QUrl>{} << "some text";
        // A remote image URL and a local non-image file are refused just like plain text.
        QTest::newRow("a remote image") << QList{QUrl("https://example.com/cat.png")} << "";
        QTest::newRow("a text file") << QList{QUrl::fromLocalFile(m_files.filePath("notes.txt"))} << "";
    }
    void dragsThatCarryNoImageAreRefused()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        QVERIFY(!dragEnter(data));
        QVERIFY(!m_view->isWindowDropTargeted());
        // Letting pool tasks finish and events run ensures any late load would have landed before
        // checking that nothing was attached.
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
        QVERIFY(vm().selectedImageAttachments().isEmpty());
    }

    void aDroppedImageFileBecomesATileAndIsSentWithTheMessage()
    {
        QMimeData data;
        // Of the text file and the image, the drag is taken and only the image becomes a tile.
        data.setUrls({QUrl::fromLocalFile(m_files.filePath("notes.txt")),
                      QUrl::fromLocalFile(m_files.filePath("shot.png"))});
        QVERIFY(dragEnter(data));
        QVERIFY(m_view->isWindowDropTargeted());
        QVERIFY(drop(data));
        QVERIFY(!m_view->isWindowDropTargeted());
        QTRY_COMPARE(strip()->tiles().size(), 1);
        QCOMPARE(vm().selectedImageAttachments().size(), 1);
        QVERIFY(strip()->isVisible());

        // One queued streamed answer lets the send complete.
        m_f->chat.provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("A cat."))}));
        QTest::mouseClick(m_view->inputView()->sendButton(), Qt::LeftButton);
        // The strip empties and hides at once on send, while the first message carries the image,
        // whose decoded size is checked as 48 by 24.
        QVERIFY(strip()->isHidden());
        QVERIFY(strip()->tiles().isEmpty());
        QCOMPARE(vm().messages().first().images.size(), 1);
        QCOMPARE(QImage::fromData(vm().messages().first().images.first().imageData).size(), QSize(48, 24));
        // Waiting for the reply to finish keeps it from running into cleanup.
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 10000);
    }

    // Whatever the chat area takes as an image, the editor under the pointer leaves to it; text is the
    // editor's; files that are no images are refused there as anywhere.
    void dropsOnTheEditor_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("pathAsText");
        QTest::addColumn<bool>("imageData");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("editorText");
        QTest::newRow("an image file") << QStringList{"shot.png"} << false << false << "" << true << 1 << "";
        QTest::newRow("an image file and its path as text")
            << QStringList{"shot.png"} << true << false << "" << true << 1 << "";
        QTest::newRow("an image and a text file") << QStringList{"notes.txt", "shot.png"} << true << false << ""
                                                  << true << 1 << "";
        QTest::newRow("image data") << QStringList{} << false << true << "" << true << 1 << "";
        // Even with its path offered as text, a lone non-image file is refused and the editor
        // receives no text.
        QTest::newRow("a text file") << QStringList{"notes.txt"} << true << false << "" << false << 0 << "";
        // Plain text with no files is taken by the editor and attaches nothing.
        QTest::newRow("text from another application")
            << QStringList{} << false << false << "dragged words" << true << 0 << "dragged words";
    }
    void dropsOnTheEditor()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, pathAsText);
        QFETCH(bool, imageData);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(int, images);
        QFETCH(QString, editorText);
        QMimeData data;
        QList<QUrl> urls;
        QStringList paths;
        for (const QString &file : files) {
            urls.append(QUrl::fromLocalFile(m_files.filePath(file)));
            paths.append(m_files.filePath(file));
        }
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (pathAsText)
            data.setText(paths.join(QLatin1Char('\n')));
        if (imageData) {
            QImage image(16, 8, QImage::Format_RGB32);
            image.fill(Qt::blue);
            data.setImageData(image);
        }
        // A text column replaces any path text; no row sets both.
        if (!text.isEmpty())
            data.setText(text);

        InputTextEditorView *editor = m_view->inputView()->editor();
        QCOMPARE(dropOnto(editor->viewport(), data), taken);
        // Whether taken or refused, the view must not stay marked as a drop target.
        QVERIFY(!m_view->isWindowDropTargeted());
        QThreadPool::globalInstance()->waitForDone(30000);
        QTRY_COMPARE(vm().selectedImageAttachments().size(), images);
        // After reaching the expected count, a short wait and a second check catch an attachment
        // added twice or late.
        QTest::qWait(20);
        QCOMPARE(vm().selectedImageAttachments().size(), images);
        QCOMPARE(editor->text(), editorText);
    }
};

QTEST_MAIN(ChatViewAttachmentsTest)
#include "tst_ChatViewAttachments.moc"
