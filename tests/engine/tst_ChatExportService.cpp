/*
 * Tests ChatExportService, which turns a list of messages into a folder holding conversation.md
 * and numbered PNG files under images. The service asks a ChatExportUi for the folder and a
 * FileManager to show it, and reports through a callback that stores the outcome in m_result.
 * FakeExportUi answers the folder dialog synchronously with a preset answer, so most tests check
 * m_result right after exportChat returns. FakeFileManager records folders and can report failure
 * to show them. init() rebuilds the service for each test with the fixed clock exportTime and a
 * persona list read through a lambda, so tests may fill m_personas after construction.
 */
#include "engine/ChatExportService.h"
#include "engine/ChatExportUi.h"
#include "engine/ImageHelpers.h"
#include "engine/PersonaManager.h"
#include "platform/FileManager.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

// The fixed export time 15:04:05 gives the default name chat-2025-01-05-150405 and "3:04 PM" in
// the header; the answer is 7 seconds after the question, shown as 3:00:07 PM.
const QDateTime exportTime(QDate(2025, 1, 5), QTime(15, 4, 5), Qt::UTC);
const QDateTime questionTime(QDate(2025, 1, 5), QTime(15, 0, 0), Qt::UTC);
const QDateTime answerTime(QDate(2025, 1, 5), QTime(15, 0, 7), Qt::UTC);

class FakeExportUi : public ChatExportUi {
public:
    // Calls done before returning, so the whole export runs inside exportChat; a nullopt answer
    // stands for a cancelled dialog.
    void chooseExportFolder(const QString &defaultName, FolderChosen done) override
    {
        offeredNames.append(defaultName);
        done(answer);
    }
    void showExportError(const QString &description) override { shownErrors.append(description); }
    void showExportLocation(const QString &folder) override { shownLocations.append(folder); }

    std::optional<QString> answer;
    QStringList offeredNames;
    QStringList shownErrors;
    QStringList shownLocations;
};

// Records the folders it is asked to show; with failing set, reports each as not shown, at once or later.
class FakeFileManager : public FileManager {
public:
    enum class Failing { No, AtOnce, Later };
    void showFolder(const QString &path) override
    {
        shownFolders.append(path);
        // AtOnce emits the failure inside showFolder, before it returns. Later queues it on the
        // event loop, so it arrives only after the service has finished, which is why the test
        // waits briefly.
        if (failing == Failing::AtOnce)
            Q_EMIT showFolderFailed(path);
        else if (failing == Failing::Later)
            QMetaObject::invokeMethod(this, [this, path] { Q_EMIT showFolderFailed(path); }, Qt::QueuedConnection);
    }
    QStringList shownFolders;
    Failing failing = Failing::No;
};

QByteArray jpeg(int width = 8, int height = 6)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    // jpegData returns an optional, dereferenced here; the 8 × 6 default size is checked later
    // against the exported PNG.
    return *ImageHelpers::jpegData(image, ImageHelpers::attachmentCompressionFactor);
}

MessageImage image(const QByteArray &data = jpeg())
{
    // Every test image is tagged as taken from "Viewer" at questionTime; by default its data is an
    // 8 × 6 JPEG.
    return {QUuid::createUuid(), data, QStringLiteral("Viewer"), std::nullopt, questionTime};
}

Message message(MessageRole role, const QString &content, const QDateTime &when, const QList<MessageImage> &images = {})
{
    Message m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.content = content;
    m.timestamp = when;
    m.images = images;
    return m;
}

// The example conversation: a question with one image and its answer.
QList<Message> example()
{
    return {message(MessageRole::User, QStringLiteral("hi"), questionTime, {image()}),
            message(MessageRole::Assistant, QStringLiteral("hello"), answerTime)};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines every export of this model starts with; a persona line, when there is one, follows
// right after the model line.
const QString header = QStringLiteral("# Chat Export\n\n**Exported:** January 5, 2025 at 3:04 PM\n**Model:** gpt-4o-mini\n");

}

class ChatExportServiceTest : public QObject {
    Q_OBJECT
private:
    QList<Persona> m_personas;
    FakeFileManager m_fileManager;
    FakeExportUi m_ui;
    // Rebuilt in init() so no state carries from one test to the next; it holds a reference to
    // m_fileManager, which lives as long as the test object.
    std::unique_ptr<ChatExportService> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by the completion callback; reset in init() so a test can tell whether the callback ran
    // at all.
    std::optional<ChatExportService::Result> m_result;

    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    // The folder is handed to the fake dialog, which passes it straight back to the service.
    void runExport(const QList<Message> &messages, const QString &folder)
    {
        m_ui.answer = folder;
        m_service->exportChat(messages, QStringLiteral("gpt-4o-mini"), m_ui,
                              [this](const ChatExportService::Result &result) { m_result = result; });
    }

    QStringList imageFiles(const QString &folder) const
    {
        // Sorted by name, so numbered files come out in order; the lists compared stay below 1000
        // entries, where text order matches number order.
        return QDir(folder + QStringLiteral("/images")).entryList(QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // TZ plus tzset makes the C library's local time UTC, and the US English locale gives
        // "January 5, 2025" and 12-hour times.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        m_personas.clear();
        m_fileManager.shownFolders.clear();
        m_fileManager.failing = FakeFileManager::Failing::No;
        // The fakes are members that live across tests, so they are reset in place.
        m_ui = FakeExportUi();
        m_result.reset();
        // A new temporary directory for each test; replacing the old one deletes it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_service = std::make_unique<ChatExportService>([this] { return m_personas; }, m_fileManager,
                                                        [] { return exportTime; });
    }

    void aFolderTheFileManagerCannotShowIsNamedToTheUser_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("named");
        QTest::newRow("shown") << int(FakeFileManager::Failing::No) << false;
        QTest::newRow("failed at once") << int(FakeFileManager::Failing::AtOnce) << true;
        QTest::newRow("failed later") << int(FakeFileManager::Failing::Later) << true;
    }
    // The folder is named to the user only when the file manager reports it could not show it. The
    // 20 ms wait lets the queued failure of the Later case arrive.
    void aFolderTheFileManagerCannotShowIsNamedToTheUser()
    {
        QFETCH(int, failing);
        QFETCH(bool, named);
        m_fileManager.failing = FakeFileManager::Failing(failing);
        const QString folder = path(QStringLiteral("export"));
        runExport(example(), folder);
        QVERIFY(m_result && !m_result->error);
        QTest::qWait(20);
        QCOMPARE(m_ui.shownLocations, named ? QStringList{folder} : QStringList());
        QVERIFY(m_ui.shownErrors.isEmpty());

        // A later failure for some other folder says nothing about this export, and each export is
        // named once.
        Q_EMIT m_fileManager.showFolderFailed(path(QStringLiteral("elsewhere")));
        if (named)
            Q_EMIT m_fileManager.showFolderFailed(folder);
        QCOMPARE(m_ui.shownLocations, named ? QStringList{folder} : QStringList());
    }

    void exampleConversationByteForByte()
    {
        // The nested path checks that missing parent folders are created.
        const QString folder = path(QStringLiteral("nested/export"));
        runExport(example(), folder);

        QVERIFY(m_result);
        QVERIFY(!m_result->error);
        QCOMPARE(m_result->folder, folder);
        // The folder dialog is offered a name built from the export time.
        QCOMPARE(m_ui.offeredNames, QStringList{QStringLiteral("chat-2025-01-05-150405")});
        QCOMPARE(m_fileManager.shownFolders, QStringList{folder});
        QVERIFY(m_ui.shownErrors.isEmpty());

        const QByteArray expected = "# Chat Export\n"
                                    "\n"
                                    "**Exported:** January 5, 2025 at 3:04 PM\n"
                                    "**Model:** gpt-4o-mini\n"
                                    "\n"
                                    "---\n"
                                    "\n"
                                    "### User\n"
                                    "*3:00:00 PM*\n"
                                    "\n"
                                    "![Image](images/001-user.png)\n"
                                    "\n"
                                    "hi\n"
                                    "\n"
                                    "---\n"
                                    "\n"
                                    "### Assistant\n"
                                    "*3:00:07 PM*\n"
                                    "\n"
                                    "hello\n"
                                    "\n"
                                    "---";
        // The file ends with the last "---" and no trailing newline.
        QCOMPARE(readFile(folder + QStringLiteral("/conversation.md")), expected);
        QCOMPARE(imageFiles(folder), QStringList{QStringLiteral("001-user.png")});
        const QByteArray png = readFile(folder + QStringLiteral("/images/001-user.png"));
        QVERIFY(png.startsWith("\x89PNG"));
        // Though the input was a JPEG, the image is stored as PNG at its original 8 × 6 size.
        QCOMPARE(QImage::fromData(png).size(), QSize(8, 6));
    }

    void imagesAreNumberedAcrossTheExport()
    {
        const QString folder = path(QStringLiteral("export"));
        // The counter runs across the whole export, not per message: 001 and 002 for the user, 003
        // for the assistant.
        runExport({message(MessageRole::User, QStringLiteral("two"), questionTime, {image(), image()}),
                   message(MessageRole::Assistant, QString(), answerTime, {image()})},
                  folder);
        QVERIFY(m_result && !m_result->error);
        QCOMPARE(imageFiles(folder), (QStringList{QStringLiteral("001-user.png"), QStringLiteral("002-user.png"),
                                                  QStringLiteral("003-assistant.png")}));
        const QString text = QString::fromUtf8(readFile(folder + QStringLiteral("/conversation.md")));
        QVERIFY(text.contains(QStringLiteral("![Image](images/001-user.png)\n![Image](images/002-user.png)\n\ntwo")));
        // An answer without text shows its images and no content line.
        QVERIFY(text.endsWith(QStringLiteral("*3:00:07 PM*\n\n![Image](images/003-assistant.png)\n\n---")));
    }

    void numbersWidenPastThreeDigits()
    {
        const QString folder = path(QStringLiteral("many"));
        const QByteArray tiny = jpeg(1, 1);
        QList<MessageImage> images;
        // With 1000 images, numbers are padded to three digits up to 999, and the thousandth
        // widens to "1000-user.png" instead of being cut.
        for (int i = 0; i < 1000; ++i)
            images.append(image(tiny));
        runExport({message(MessageRole::User, QString(), questionTime, images)}, folder);
        QVERIFY(m_result && !m_result->error);
        const QStringList files = imageFiles(folder);
        QCOMPARE(files.size(), 1000);
        QVERIFY(files.contains(QStringLiteral("999-user.png")));
        QVERIFY(files.contains(QStringLiteral("1000-user.png")));
        const QString text = QString::fromUtf8(readFile(folder + QStringLiteral("/conversation.md")));
        // A message without text ends right after its image lines.
        QVERIFY(text.contains(QStringLiteral("![Image](images/999-user.png)\n![Image](images/1000-user.png)\n\n---")));
    }

    void noImagesNoImagesFolder()
    {
        const QString folder = path(QStringLiteral("plain"));
        runExport({message(MessageRole::User, QStringLiteral("hi"), questionTime)}, folder);
        QVERIFY(m_result && !m_result->error);
        // With no images at all, the images folder is not created.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/images")));
        QVERIFY(!readFile(folder + QStringLiteral("/conversation.md")).contains("![Image]"));
    }

    void existingFolderIsReused()
    {
        const QString folder = path(QStringLiteral("existing"));
        // conversation.md and 001-user.png are overwritten, while notes.txt and keep.png, which
        // the export does not write, are left as they were.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/images")));
        for (const char *name : {"/conversation.md", "/images/001-user.png", "/notes.txt", "/images/keep.png"}) {
            QFile file(folder + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        runExport(example(), folder);
        QVERIFY(m_result && !m_result->error);
        QVERIFY(readFile(folder + QStringLiteral("/conversation.md")).startsWith("# Chat Export"));
        QVERIFY(readFile(folder + QStringLiteral("/images/001-user.png")).startsWith("\x89PNG"));
        QCOMPARE(readFile(folder + QStringLiteral("/notes.txt")), QByteArray("old"));
        QCOMPARE(readFile(folder + QStringLiteral("/images/keep.png")), QByteArray("old"));
    }

    void cancelledDialogWritesNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("no folder") << std::optional<QString>();
        QTest::newRow("empty path") << std::optional<QString>(QString());
    }

    // Both a nullopt and an empty path count as cancelling. Nothing is created, the cancellation
    // is not shown as an error, and no folder is shown.
    void cancelledDialogWritesNothing()
    {
        QFETCH(std::optional<QString>, answer);
        m_ui.answer = answer;
        m_service->exportChat(example(), QStringLiteral("m"), m_ui,
                              [this](const ChatExportService::Result &result) { m_result = result; });
        QVERIFY(m_result && m_result->error);
        QCOMPARE(m_result->error->kind(), ChatExportError::Kind::ExportCancelled);
        QCOMPARE(m_result->error->description(), QStringLiteral("Export cancelled"));
        QVERIFY(QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(m_ui.shownErrors.isEmpty());
        QVERIFY(m_fileManager.shownFolders.isEmpty());
    }

    void emptyConversationAsksForNoFolder()
    {
        // An empty conversation fails before the dialog opens, and unlike a cancellation, this
        // error is shown to the user.
        runExport({}, path(QStringLiteral("x")));
        QVERIFY(m_ui.offeredNames.isEmpty());
        QVERIFY(m_result && m_result->error);
        QCOMPARE(m_result->error->kind(), ChatExportError::Kind::NoMessages);
        QCOMPARE(m_ui.shownErrors, QStringList{QStringLiteral("No messages to export")});
    }

    void failuresAreShownToTheUser_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("parent is a file") << "parent-file" << int(ChatExportError::Kind::FailedToCreateDirectory)
                                          << "Failed to create export directory";
        QTest::newRow("images is a file") << "images-file" << int(ChatExportError::Kind::FileSystem)
                                          << "Could not create the folder \"images\": Not a directory";
        QTest::newRow("conversation.md is a folder") << "markdown-folder" << int(ChatExportError::Kind::FailedToWriteFile)
                                                     << "Failed to write file: conversation.md";
        // The bad image is appended as the second image, and images are counted from 1 across the
        // export, hence "image 2".
        QTest::newRow("undecodable image") << "bad-image" << int(ChatExportError::Kind::FailedToExportImage)
                                           << "Failed to export image 2";
    }

    // Each case also holds for root, who ignores permission bits.
    void failuresAreShownToTheUser()
    {
        QFETCH(QString, setup);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QString folder = path(QStringLiteral("export"));
        QList<Message> messages = example();
        if (setup == QLatin1String("parent-file")) {
            // A plain file standing where a parent folder should be makes creating the export
            // folder fail.
            QFile file(path(QStringLiteral("plain-file")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            folder = path(QStringLiteral("plain-file/export"));
        } else if (setup == QLatin1String("images-file")) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/images"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup == QLatin1String("markdown-folder")) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/conversation.md")));
        } else {
            messages[0].images.append(image("not an image"));
        }

        runExport(messages, folder);
        QVERIFY(m_result && m_result->error);
        QCOMPARE(int(m_result->error->kind()), kind);
        QCOMPARE(m_result->error->description(), description);
        QCOMPARE(m_ui.shownErrors, QStringList{description});
        QVERIFY(m_fileManager.shownFolders.isEmpty());
        if (setup == QLatin1String("bad-image")) {
            // Files written before the failure stay.
            QCOMPARE(imageFiles(folder), QStringList{QStringLiteral("001-user.png")});
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/conversation.md")));
        }
    }

    void personaLine_data()
    {
        QTest::addColumn<bool>("firstTaggedExists");
        QTest::addColumn<bool>("laterTaggedExists");
        QTest::addColumn<QString>("expectedLine");
        QTest::newRow("existing persona") << true << false << "**Persona:** Pirate\n";
        QTest::newRow("deleted persona, later one exists") << false << true << "";
    }

    // Only the first persona-tagged message decides the persona line. When that persona no longer
    // exists, there is no line, even though a later message's persona does exist.
    void personaLine()
    {
        QFETCH(bool, firstTaggedExists);
        QFETCH(bool, laterTaggedExists);
        QFETCH(QString, expectedLine);
        const QUuid first = QUuid::createUuid(), later = QUuid::createUuid();
        if (firstTaggedExists)
            m_personas.append({first, QStringLiteral("Pirate"), QStringLiteral("Arr"), exportTime, exportTime});
        if (laterTaggedExists)
            m_personas.append({later, QStringLiteral("Poet"), QStringLiteral("Rhyme"), exportTime, exportTime});
        QList<Message> messages{message(MessageRole::User, QStringLiteral("q"), questionTime),
                                message(MessageRole::Assistant, QStringLiteral("a"), answerTime),
                                message(MessageRole::Assistant, QStringLiteral("b"), answerTime)};
        messages[1].personaId = first;
        messages[2].personaId = later;
        // markdown is called directly, skipping the dialog and the file system; the empty third
        // argument gives it no image names.
        const QString text = m_service->markdown(messages, QStringLiteral("gpt-4o-mini"), {});
        QVERIFY2(text.startsWith(header + expectedLine + QStringLiteral("\n---\n")), qPrintable(text));
    }

    void sharedServiceReadsThePersonaStore()
    {
        // Adds to the shared store, so the new persona is the last one in it and its id is read
        // with constLast.
        PersonaManager::shared().addPersona(QStringLiteral("Navigator"), QStringLiteral("Plot a course"));
        QList<Message> messages{message(MessageRole::Assistant, QStringLiteral("a"), answerTime)};
        messages[0].personaId = PersonaManager::shared().personas().constLast().id;
        const QString text = ChatExportService::shared().markdown(messages, QStringLiteral("m"), {});
        QVERIFY2(text.contains(QStringLiteral("\n**Model:** m\n**Persona:** Navigator\n\n---\n")), qPrintable(text));
    }

    void messageSections_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("section");
        Message failed = message(MessageRole::Assistant, QStringLiteral("Error: Timed out"), answerTime);
        failed.error = QStringLiteral("Timed out");
        QTest::newRow("failed answer") << failed
                                       << "### Assistant\n*3:00:07 PM*\n\nError: Timed out\n\n⚠️ **Error:** Timed out\n\n---";
        Message emptyError = message(MessageRole::Assistant, QString(), answerTime);
        // An error that is set but empty still produces the error line, with nothing after the
        // label.
        emptyError.error = QString();
        QTest::newRow("empty error text") << emptyError << "### Assistant\n*3:00:07 PM*\n\n⚠️ **Error:** \n\n---";
        Message truncated = message(MessageRole::Assistant, QStringLiteral("Once upon"), answerTime);
        truncated.wasTruncated = true;
        QTest::newRow("truncated") << truncated << "### Assistant\n*3:00:07 PM*\n\nOnce upon\n\n*(truncated)*\n\n---";
        Message captured = message(MessageRole::User, QStringLiteral("Explain\n  this"), questionTime);
        // Each captured text gets its own fenced block naming its source. A text ending in a
        // newline leaves a blank line before the closing fence, and the message's own whitespace
        // is kept.
        captured.texts = {{QUuid::createUuid(), QStringLiteral("int x;\n"), QStringLiteral("Kate"), std::nullopt, questionTime},
                          {QUuid::createUuid(), QStringLiteral("y"), QStringLiteral("Files"), std::nullopt, questionTime}};
        QTest::newRow("captured texts") << captured
                                        << "### User\n*3:00:00 PM*\n\n**Captured from Kate:**\n```\nint x;\n\n```\n\n"
                                           "**Captured from Files:**\n```\ny\n```\n\n\nExplain\n  this\n\n---";
        QTest::newRow("empty message") << message(MessageRole::User, QString(), questionTime)
                                       << "### User\n*3:00:00 PM*\n\n---";
        // A system message adds no section at all, not even a separator.
        QTest::newRow("system message is skipped") << message(MessageRole::System, QStringLiteral("rules"), questionTime)
                                                    << "";
    }

    void messageSections()
    {
        QFETCH(Message, message);
        QFETCH(QString, section);
        const QString text = m_service->markdown({message}, QStringLiteral("gpt-4o-mini"), {});
        // The expected text is the header and the first separator, followed by a blank line and
        // the section unless the section is empty.
        const QString expected = header + QStringLiteral("\n---") + (section.isEmpty() ? QString() : QStringLiteral("\n\n") + section);
        QCOMPARE(text, expected);
    }
};

QTEST_MAIN(ChatExportServiceTest)
#include "tst_ChatExportService.moc"
