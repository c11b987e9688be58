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

namespace {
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
    AttachmentsPreviewView *strip() { return m_view->inputView()->findChild<AttachmentsPreviewView *>(); }
    ImageMenuButtonView *imageButton() { return m_view->inputView()->findChild<ImageMenuButtonView *>(); }

    // Drags data over the chat view; whether the drag is taken.
    bool dragEnter(QMimeData &data)
    {
        QDragEnterEvent enter(m_view->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &enter);
        return enter.isAccepted();
    }
    bool drop(QMimeData &data)
    {
        QDropEvent drop(m_view->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &drop);
        return drop.isAccepted();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QImage image(48, 24, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QVERIFY(image.save(m_files.filePath(QStringLiteral("shot.png"))));
        QFile text(m_files.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("text\n");
    }
    void init()
    {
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
        for (QFileDialog *dialog : openDialogs())
            delete dialog;
        QThreadPool::globalInstance()->waitForDone(30000);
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
        QVERIFY(imageButton()->geometry().right() < send->geometry().left());

        vm().attachments().addText({QStringLiteral("pending"), QStringLiteral("Editor"), std::nullopt,
                                    QDateTime::currentDateTime()});
        QTRY_VERIFY(strip()->isVisible());
        QCOMPARE(strip()->height(), AttachmentsPreviewView::stripHeight);
        QWidget *editor = m_view->inputView()->editor();
        QTRY_VERIFY(strip()->mapTo(m_view.get(), QPoint(0, strip()->height())).y()
                    <= editor->mapTo(m_view.get(), QPoint(0, 0)).y());

        UserDefaults::standard().setBool(SettingsKeys::hideInputButtons, true);
        NotificationCenter::defaultCenter().post(NotificationName::inputSettingsChanged);
        QVERIFY(!imageButton()->isVisible());
        QVERIFY(strip()->isVisible());
    }

    void selectPhotoAndTheImageButtonOpenOneDialog()
    {
        NotificationCenter::defaultCenter().post(NotificationName::selectPhoto);
        QCOMPARE(openDialogs().size(), 1);
        imageButton()->addFileAction()->trigger();
        QCOMPARE(openDialogs().size(), 1);
    }

    void dragsThatCarryNoImageAreRefused_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QList<QUrl>{} << "some text";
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
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
        QVERIFY(vm().selectedImageAttachments().isEmpty());
    }

    void aDroppedImageFileBecomesATileAndIsSentWithTheMessage()
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_files.filePath("notes.txt")),
                      QUrl::fromLocalFile(m_files.filePath("shot.png"))});
        QVERIFY(dragEnter(data));
        QVERIFY(m_view->isWindowDropTargeted());
        QVERIFY(drop(data));
        QVERIFY(!m_view->isWindowDropTargeted());
        QTRY_COMPARE(strip()->tiles().size(), 1);
        QCOMPARE(vm().selectedImageAttachments().size(), 1);
        QVERIFY(strip()->isVisible());

        m_f->chat.provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("A cat."))}));
        QTest::mouseClick(m_view->inputView()->sendButton(), Qt::LeftButton);
        QVERIFY(strip()->isHidden());
        QVERIFY(strip()->tiles().isEmpty());
        QCOMPARE(vm().messages().first().images.size(), 1);
        QCOMPARE(QImage::fromData(vm().messages().first().images.first().imageData).size(), QSize(48, 24));
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 10000);
    }
};

QTEST_MAIN(ChatViewAttachmentsTest)
#include "tst_ChatViewAttachments.moc"
