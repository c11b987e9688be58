/*
 * Tests ExportPanel, the widget-side part of chat export that asks for a target folder through a
 * save dialog and shows error and folder-location boxes, first on its own and then driven by
 * ChatExportService from dialog to written files. Each test shows and activates a plain window
 * before making a fresh panel. The panel gets no reference to that window, yet the checks expect
 * every dialog and box to be parented to it. Folder answers are collected in order through one
 * callback, so a test can check both how many answers came and whether each one held a path or
 * nothing.
 */
#include "engine/ChatExportService.h"
#include "platform/FileManager.h"
#include "ui/chat/ExportPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// Fixed clock value used both as the message timestamp and as the service's clock, so the export
// never depends on the real time.
const QDateTime exportTime(QDate(2025, 1, 5), QTime(15, 4, 5));

// Smallest conversation the export can work on: one message with a fresh id.
QList<Message> conversation()
{
    Message question;
    question.id = QUuid::createUuid();
    question.content = QStringLiteral("hi");
    question.timestamp = exportTime;
    return {question};
}

}

class ExportPanelTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ExportPanel> m_panel;
    // Every folder answer in arrival order; std::nullopt stands for a request that ended without a
    // folder.
    QList<std::optional<QString>> m_answers;

    // The returned callback captures this and appends to m_answers, so all requests in one test
    // feed the same list.
    ChatExportUi::FolderChosen record()
    {
        return [this](const std::optional<QString> &folder) { m_answers.append(folder); };
    }

private Q_SLOTS:
    // Answers are cleared first so each test counts only its own callbacks; if the activation
    // check fails, QVERIFY returns early and no panel is made.
    void init()
    {
        m_answers.clear();
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 480);
        m_window->show();
        m_window->activateWindow();
        // The panel's dialogs are expected under this window, so it must be active before any
        // request is made.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_panel = std::make_unique<ExportPanel>();
    }

    // The panel is released first, while the window its dialogs hang from still exists.
    void cleanup()
    {
        m_panel.reset();
        m_window.reset();
    }

    // The suggested name is shown in the file-name field, and merely opening the dialog must not
    // answer the callback.
    void dialogIsWindowModalWithExportTexts()
    {
        m_panel->chooseExportFolder(QStringLiteral("chat-2025-01-05-150405"), record());
        QFileDialog *dialog = m_panel->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Chat"));
        // Only the widget-based dialog has the child QLineEdit named "fileNameEdit" that this test
        // and the following ones reach through findChild.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->labelText(QFileDialog::FileName), QStringLiteral("Export folder name:"));
        QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("chat-2025-01-05-150405"));
        // No answer may arrive before the user accepts or rejects.
        QVERIFY(m_answers.isEmpty());
    }

    // The answer is the chosen directory joined with the typed name, spaces kept: with directory D
    // and name "my export", it is D/my export.
    void acceptedDialogGivesThePath()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("my export"));
        m_panel->chooseExportFolder(QStringLiteral("chat"), record());
        QFileDialog *dialog = m_panel->dialog();
        dialog->setDirectory(dir.path());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("my export"));
        // Calling the accept slot stands for pressing Save, and the answer is checked at once, so
        // it has to arrive synchronously.
        QMetaObject::invokeMethod(dialog, "accept");
        QCOMPARE(m_answers, (QList<std::optional<QString>>{target}));
        // The panel gives up its dialog only after further events are processed, hence QTRY.
        QTRY_VERIFY(!m_panel->dialog());
    }

    // Rejecting gives exactly one answer, and that answer is empty.
    void rejectedDialogGivesNothing()
    {
        m_panel->chooseExportFolder(QStringLiteral("chat"), record());
        m_panel->dialog()->reject();
        QCOMPARE(m_answers, (QList<std::optional<QString>>{std::nullopt}));
    }

    // A request made while a dialog is open is answered empty at once, and the first dialog stays
    // current and visible.
    void secondRequestWhileOpenIsCancelled()
    {
        m_panel->chooseExportFolder(QStringLiteral("first"), record());
        QFileDialog *first = m_panel->dialog();
        m_panel->chooseExportFolder(QStringLiteral("second"), record());
        QCOMPARE(m_answers, (QList<std::optional<QString>>{std::nullopt}));
        QCOMPARE(m_panel->dialog(), first);
        QVERIFY(first->isVisible());
    }

    // The message is shown word for word in a window-modal warning box under the active window.
    void errorBoxIsWindowModal()
    {
        m_panel->showExportError(QStringLiteral("Failed to write file: conversation.md"));
        QMessageBox *box = m_panel->errorBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->parentWidget(), m_window.get());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Failed to write file: conversation.md"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
    }

    // The whole road: the user picks a folder under a regular file, and sees why nothing was written.
    void failedExportIsShownToTheUser()
    {
        // A regular file named "file" makes "file/export" impossible to create as a directory.
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The callable reports success, so showing the folder is taken as working and no location
        // box is expected.
        FileManager fileManager([](const QString &, const QStringList &) { return true; });
        ChatExportService service([] { return QList<Persona>(); }, fileManager, [] { return exportTime; });
        std::optional<ChatExportService::Result> result;
        // The result is stored in a local optional by reference, so the test can see whether the
        // service answered and with what.
        service.exportChat(conversation(), QStringLiteral("m"), *m_panel,
                           [&](const ChatExportService::Result &r) { result = r; });

        QFileDialog *dialog = m_panel->dialog();
        QVERIFY(dialog);
        // An absolute path is selected, so the dialog's current directory does not matter.
        dialog->selectFile(dir.filePath(QStringLiteral("file/export")));
        QMetaObject::invokeMethod(dialog, "accept");
        // The service answers synchronously on accept, then hands its error text to the panel as a
        // warning box under the same window.
        QVERIFY(result && result->error);
        QCOMPARE(result->error->description(), QStringLiteral("Failed to create export directory"));
        QMessageBox *box = m_panel->errorBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Failed to create export directory"));
        QCOMPARE(box->parentWidget(), m_window.get());
    }

    // The user names a folder that exists: the export goes into it, replacing "conversation.md" and
    // keeping what else is there; as the file manager cannot show it, a box that blocks nothing says where.
    void anExistingFolderIsReusedAndNamedWhenItCannotBeShown()
    {
        // The folder is created beforehand with an old conversation.md and an unrelated notes.txt.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(folder));
        // Each QFile closes when its loop pass ends, so the bytes are on disk before the export
        // runs.
        for (const auto &[name, text] : {std::pair{"conversation.md", "old"}, std::pair{"notes.txt", "keep"}}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // This callable reports failure, which is what should make the panel show the non-modal
        // location box.
        FileManager fileManager([](const QString &, const QStringList &) { return false; });
        ChatExportService service([] { return QList<Persona>(); }, fileManager, [] { return exportTime; });
        std::optional<ChatExportService::Result> result;
        service.exportChat(conversation(), QStringLiteral("m"), *m_panel,
                           [&](const ChatExportService::Result &r) { result = r; });

        QFileDialog *dialog = m_panel->dialog();
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        dialog->selectFile(QStringLiteral("exports"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // Return in the name field goes through the dialog's own key handling instead of calling
        // accept directly, so the result is awaited with QTRY.
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(result);
        QVERIFY(!result->error);
        QCOMPARE(result->folder, folder);
        QTRY_VERIFY(!m_panel->dialog());

        QFile markdown(folder + QStringLiteral("/conversation.md"));
        QVERIFY(markdown.open(QIODevice::ReadOnly));
        // The old "old" contents are replaced by the export's markdown, while notes.txt keeps its
        // "keep" bytes.
        QVERIFY(markdown.readAll().startsWith("# Chat Export\n"));
        QFile notes(folder + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("keep"));

        // The location box appears only after events run; it must be non-modal and name the folder
        // path.
        QTRY_VERIFY(m_panel->locationBox() && m_panel->locationBox()->isVisible());
        QCOMPARE(m_panel->locationBox()->windowModality(), Qt::NonModal);
        QVERIFY(m_panel->locationBox()->text().contains(folder));
        // The chat window stays usable while it shows.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// QTEST_MAIN builds the application object and runs every private slot of ExportPanelTest as a
// test.
QTEST_MAIN(ExportPanelTest)
#include "tst_ExportPanel.moc"
