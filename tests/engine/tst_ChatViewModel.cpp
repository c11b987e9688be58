/*
 * Qt Test suite for the chat view model, driven through a ChatFixture. It covers when a message
 * can be sent and how the pending draft and attachments move into it, clearing, "New Chat" while a
 * reply is still waiting, pair-based deletion with a confirming second tap, notifications and
 * export. Helpers build small JPEG images, captured texts and alternating user/assistant
 * conversations. Two fakes stand in for the export dialog and the file manager: one answers folder
 * prompts at once and counts them, the other records shown folders. Several tests call
 * QCoreApplication::processEvents because the view model's deletion-mode changes only show once
 * queued work has run.
 */
#include "engine/ChatExportService.h"
#include "engine/ChatExportUi.h"
#include "engine/ChatStreamingController.h"
#include "engine/ChatViewModel.h"
#include "engine/ImageHelpers.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "platform/FileManager.h"
#include "support/ChatFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr int timeout = 10000;

// Encodes a solid 8x6 image with the same compression factor used for attachments. The result is
// dereferenced without a check, so callers rely on encoding succeeding.
QByteArray jpeg()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return *ImageHelpers::jpegData(image, ImageHelpers::attachmentCompressionFactor);
}

// Decodes the JPEG again, so tests attach an image that has already passed through attachment
// compression.
QImage image()
{
    return QImage::fromData(jpeg());
}

// Only the text varies. The source app, its identifier and the fixed UTC time stay the same, so
// tests can check fields such as sourceApp against "Editor".
CapturedText captured(const QString &text)
{
    return {text, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"),
            QDateTime(QDate(2025, 2, 1), QTime(9, 30), Qt::UTC)};
}

// Even positions become user messages and odd ones assistant messages, with contents "m0", "m1",
// and so on. Each message gets a fresh UUID. For example, conversation(5) yields two full pairs
// plus a lone user message "m4".
QList<Message> conversation(int count)
{
    QList<Message> messages;
    for (int i = 0; i < count; ++i) {
        Message message;
        message.id = QUuid::createUuid();
        message.role = i % 2 == 0 ? MessageRole::User : MessageRole::Assistant;
        message.content = QStringLiteral("m%1").arg(i);
        messages.append(message);
    }
    return messages;
}

QStringList contents(const QList<Message> &messages)
{
    QStringList result;
    for (const Message &message : messages)
        result.append(message.content);
    return result;
}

// Builds a set because messagePairPendingDeletion is compared without regard to order.
QSet<QUuid> ids(const QList<Message> &messages, const QList<int> &positions)
{
    QSet<QUuid> result;
    for (int position : positions)
        result.insert(messages.at(position).id);
    return result;
}

// Calls the completion synchronously with answer, so exportChat finishes within the call. An empty
// answer plays the role of a cancelled dialog. Error and location reports are ignored.
class FakeExportUi : public ChatExportUi {
public:
    void chooseExportFolder(const QString &, FolderChosen done) override
    {
        ++asked;
        done(answer);
    }
    void showExportError(const QString &) override {}
    void showExportLocation(const QString &) override {}

    std::optional<QString> answer;
    int asked = 0;
};

// Records each folder the export asks to show, instead of opening it.
class FakeFileManager : public FileManager {
public:
    void showFolder(const QString &path) override { shownFolders.append(path); }
    QStringList shownFolders;
};
}

class ChatViewModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What can be sent (canSend), and that sending follows it.
    void sendRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("sends");
        QTest::newRow("empty") << "" << "" << false;
        // Spaces, newlines, tabs, no-break space and line separator all count as empty text.
        QTest::newRow("white space only") << " \n\t\u00a0\u2028 " << "" << false;
        // White space alone cannot be sent, but it can with a pending image; the same holds for an
        // empty text with a captured text.
        QTest::newRow("white space with an image") << "  \n " << "image" << true;
        QTest::newRow("empty with a captured text") << "" << "text" << true;
        // The sent content must keep the leading and trailing white space of the draft.
        QTest::newRow("text kept untrimmed") << "  hi\n" << "" << true;
    }

    void sendRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, pending);
        QFETCH(bool, sends);
        ChatFixture chat;
        // Attachments are added before the text so canSend sees both.
        if (pending == QLatin1String("image"))
            QVERIFY(chat.viewModel.attachments().addImage(image(), QStringLiteral("Viewer")));
        else if (pending == QLatin1String("text"))
            chat.viewModel.attachments().addText(captured(QStringLiteral("captured")));
        chat.viewModel.setNewMessageText(text);
        QCOMPARE(chat.viewModel.canSend(), sends);

        // Sending stores exactly one message and clears the draft. A refusal leaves both the
        // message list and the draft as they were.
        const std::optional<Message> sent = chat.viewModel.prepareUserMessage();
        QCOMPARE(bool(sent), sends);
        QCOMPARE(chat.viewModel.messages().size(), sends ? 1 : 0);
        QCOMPARE(chat.viewModel.newMessageText(), sends ? QString() : text);
        if (!sends)
            return;
        QCOMPARE(chat.viewModel.messages().first(), *sent);
        QCOMPARE(sent->content, text);
        QCOMPARE(sent->role, MessageRole::User);
        QCOMPARE(sent->modelName, QString());
        // A user message carries no persona, no error and no truncation flag.
        QVERIFY(!sent->personaId && !sent->error && !sent->wasTruncated);
    }

    void sentMessageTakesThePendingAttachments()
    {
        ChatFixture chat;
        MessageAttachmentManager &attachments = chat.viewModel.attachments();
        QSignalSpy imagesChanged(&chat.viewModel, &ChatViewModel::selectedImageAttachmentsChanged);
        QSignalSpy textsChanged(&chat.viewModel, &ChatViewModel::selectedTextsChanged);
        QVERIFY(attachments.addImage(image(), QStringLiteral("Viewer")));
        attachments.addText(captured(QStringLiteral("one")));
        attachments.addText(captured(QStringLiteral("two")));
        // Each add emits one change signal: one for the image list and two for the text list.
        QCOMPARE(imagesChanged.size(), 1);
        QCOMPARE(textsChanged.size(), 2);
        const ImageAttachment pending = chat.viewModel.selectedImageAttachments().first();
        chat.viewModel.setNewMessageText(QStringLiteral("look"));

        const Message sent = chat.viewModel.prepareUserMessage().value();
        QCOMPARE(sent.images.size(), 1);
        // The sent image gets a new id but keeps the pending image's data and timestamp.
        QVERIFY(sent.images.first().id != pending.id);
        QCOMPARE(sent.images.first().imageData, pending.imageData);
        QCOMPARE(sent.images.first().timestamp, pending.timestamp);
        QCOMPARE(sent.texts.size(), 2);
        QCOMPARE(sent.texts.at(1).text, QStringLiteral("two"));
        QCOMPARE(sent.texts.at(1).sourceApp, QStringLiteral("Editor"));
        QVERIFY(chat.viewModel.selectedImageAttachments().isEmpty());
        QVERIFY(chat.viewModel.selectedTexts().isEmpty());
        QVERIFY(chat.viewModel.selectedImages().isEmpty());
        // Sending empties both lists and emits one more signal each, so the counts go from 1 to 2
        // and from 2 to 3.
        QCOMPARE(imagesChanged.size(), 2);
        QCOMPARE(textsChanged.size(), 3);
    }

    // restore makes a message's images pending again. selectedImages decodes each one, and data
    // that cannot be decoded gives a null image in its position instead of being dropped.
    void selectedImagesDecodeEachAttachment()
    {
        ChatFixture chat;
        Message message = conversation(1).first();
        const QDateTime when = QDateTime::currentDateTime();
        message.images = {{QUuid::createUuid(), jpeg(), QStringLiteral("A"), std::nullopt, when},
                          {QUuid::createUuid(), QByteArray("not an image"), QStringLiteral("B"), std::nullopt, when}};
        chat.viewModel.attachments().restore(message);

        const QList<QImage> images = chat.viewModel.selectedImages();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images.first().size(), QSize(8, 6));
        QVERIFY(images.last().isNull());
    }

    void sendingLeavesDeletionMode()
    {
        ChatFixture chat;
        chat.viewModel.setMessages(conversation(2));
        chat.viewModel.requestDeletion(chat.viewModel.messages().first().id);
        chat.viewModel.setNewMessageText(QStringLiteral("more"));
        QVERIFY(chat.viewModel.prepareUserMessage());
        // Deletion mode is still on right after sending and ends only once the event loop runs.
        QVERIFY(chat.viewModel.isInDeletionConfirmationMode());
        QCoreApplication::processEvents();
        QVERIFY(!chat.viewModel.isInDeletionConfirmationMode());
        QVERIFY(chat.viewModel.messagePairPendingDeletion().isEmpty());
    }

    void clearChatTwice()
    {
        ChatFixture chat;
        chat.viewModel.setMessages(conversation(2));
        chat.viewModel.setNewMessageText(QStringLiteral("draft"));
        chat.viewModel.attachments().addText(captured(QStringLiteral("t")));
        chat.viewModel.setErrorMessage(QStringLiteral("earlier failure"));

        // With messages present, the first clear removes only the messages. The draft, attachments
        // and error message stay.
        chat.viewModel.clearChat();
        QVERIFY(chat.viewModel.messages().isEmpty());
        QCOMPARE(chat.viewModel.newMessageText(), QStringLiteral("draft"));
        QCOMPARE(chat.viewModel.selectedTexts().size(), 1);
        QCOMPARE(chat.viewModel.errorMessage(), QStringLiteral("earlier failure"));

        // On an already empty chat, a second clear also drops the draft and the pending
        // attachments.
        chat.viewModel.clearChat();
        QCOMPARE(chat.viewModel.newMessageText(), QString());
        QVERIFY(chat.viewModel.selectedTexts().isEmpty());
    }

    void newChatWhileWaiting_data()
    {
        QTest::addColumn<bool>("withEarlierMessages");
        QTest::newRow("only question") << false;
        QTest::newRow("earlier messages") << true;
    }

    // "New Chat" while the last question waits for its first text.
    void newChatWhileWaiting()
    {
        QFETCH(bool, withEarlierMessages);
        ChatFixture chat;
        if (withEarlierMessages)
            QVERIFY(chat.exchange(QStringLiteral("q1"), QStringLiteral("a1")));
        // The provider stays silent for a minute, so the question is still waiting for its first
        // text when the chat is cleared.
        chat.provider.enqueue(ChatFixture::silentFor(60000));
        QVERIFY(chat.viewModel.attachments().addImage(image(), QStringLiteral("Viewer")));
        chat.send(QStringLiteral("waiting"));
        QVERIFY(chat.viewModel.isProcessing());

        chat.viewModel.clearChatStoppingStream();

        QVERIFY(chat.viewModel.messages().isEmpty());
        QVERIFY(!chat.viewModel.isProcessing());
        // With earlier messages, the waiting question and its image return to the input. When it
        // was the only message, the input ends up empty.
        QCOMPARE(chat.viewModel.newMessageText(), withEarlierMessages ? QStringLiteral("waiting") : QString());
        QCOMPARE(chat.viewModel.selectedImageAttachments().size(), withEarlierMessages ? 1 : 0);
    }

    // Position p belongs to the pair starting at p - p % 2, for example 3 gives {2, 3}. A final
    // unpaired message forms a pair alone, and positions outside the list give no ids.
    void pairMessageIds_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("pair");
        QTest::newRow("before the list") << -1 << QList<int>{};
        QTest::newRow("first") << 0 << QList<int>{0, 1};
        QTest::newRow("second") << 1 << QList<int>{0, 1};
        QTest::newRow("fourth") << 3 << QList<int>{2, 3};
        QTest::newRow("fifth, alone") << 4 << QList<int>{4};
        QTest::newRow("past the end") << 5 << QList<int>{};
    }

    void pairMessageIds()
    {
        QFETCH(int, position);
        QFETCH(QList<int>, pair);
        ChatFixture chat;
        const QList<Message> messages = conversation(5);
        chat.viewModel.setMessages(messages);
        QList<QUuid> expected;
        for (int i : pair)
            expected.append(messages.at(i).id);
        QCOMPARE(chat.viewModel.pairMessageIds(position), expected);
    }

    void deletionNeedsSecondTap()
    {
        ChatFixture chat;
        const QList<Message> messages = conversation(5);
        chat.viewModel.setMessages(messages);

        // A first tap only marks the pair, and tapping a message of another pair moves the mark
        // there. The message list stays unchanged throughout.
        chat.viewModel.requestDeletion(messages.at(4).id);
        QVERIFY(chat.viewModel.isInDeletionConfirmationMode());
        QCOMPARE(chat.viewModel.messagePairPendingDeletion(), ids(messages, {4}));
        chat.viewModel.requestDeletion(messages.at(3).id);
        QCOMPARE(chat.viewModel.messagePairPendingDeletion(), ids(messages, {2, 3}));
        chat.viewModel.requestDeletion(messages.at(0).id);
        QCOMPARE(chat.viewModel.messagePairPendingDeletion(), ids(messages, {0, 1}));
        QCOMPARE(chat.viewModel.messages(), messages);

        // Tapping message 1, which belongs to the marked pair {0, 1}, deletes that pair at once.
        // Leaving deletion mode waits for the event loop.
        chat.viewModel.requestDeletion(messages.at(1).id);
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"m2", "m3", "m4"}));
        QCoreApplication::processEvents();
        QVERIFY(!chat.viewModel.isInDeletionConfirmationMode());
        QVERIFY(chat.viewModel.messagePairPendingDeletion().isEmpty());

        // An id that matches no message does not enter deletion mode.
        chat.viewModel.requestDeletion(QUuid::createUuid());
        QVERIFY(!chat.viewModel.isInDeletionConfirmationMode());
    }

    void deleteCommandOnLastMessage()
    {
        ChatFixture chat;
        // With no messages, the request does nothing even after events run.
        chat.viewModel.requestDeletionOfLastMessage();
        QCoreApplication::processEvents();
        QVERIFY(!chat.viewModel.isInDeletionConfirmationMode());

        chat.viewModel.setMessages(conversation(4));
        // With four messages, the request marks the last pair only after events run. A second
        // request deletes it, leaving m0 and m1.
        chat.viewModel.requestDeletionOfLastMessage();
        QVERIFY(!chat.viewModel.isInDeletionConfirmationMode());
        QCoreApplication::processEvents();
        QVERIFY(chat.viewModel.isInDeletionConfirmationMode());
        chat.viewModel.requestDeletionOfLastMessage();
        QCoreApplication::processEvents();
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"m0", "m1"}));
    }

    void deletingAnyPairStopsTheAnswer()
    {
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q1"), QStringLiteral("a1")));
        chat.provider.enqueue(ChatFixture::silentFor(60000));
        chat.send(QStringLiteral("q2"));

        // Deleting the first pair removes it at once, while the waiting reply stops later, which
        // is why QTRY_VERIFY polls.
        chat.viewModel.deleteMessagePair(0);
        QCOMPARE(chat.viewModel.messages().size(), 2);
        QTRY_VERIFY(!chat.viewModel.isProcessing());
        // The stopped answer had no text: it goes, and its question returns to the input.
        QVERIFY(chat.viewModel.messages().isEmpty());
        QCOMPARE(chat.viewModel.newMessageText(), QStringLiteral("q2"));
    }

    void notifications()
    {
        ChatFixture chat;
        QSignalSpy reloaded(&chat.viewModel, &ChatViewModel::serviceReloaded);
        // The reload notification is turned into serviceReloaded synchronously.
        NotificationCenter::defaultCenter().post(NotificationName::openAIServiceReloaded);
        QCOMPARE(reloaded.size(), 1);

        // Idle: a stop request changes nothing.
        chat.viewModel.setMessages(conversation(2));
        NotificationCenter::defaultCenter().post(NotificationName::stopStreaming);
        QCoreApplication::processEvents();
        // A stop request while idle starts no new stream generation and marks no message as
        // truncated.
        QCOMPARE(chat.viewModel.streaming().streamGeneration(), 0);
        QVERIFY(!chat.viewModel.messages().last().wasTruncated);

        // A destroyed view model no longer observes.
        auto other = std::make_unique<ChatViewModel>(chat.service, chat.personas);
        // The second view model is made to look busy and is then destroyed. Later posts must reach
        // only the first model, so the reload count becomes exactly 2.
        other->setIsProcessing(true);
        other.reset();
        NotificationCenter::defaultCenter().post(NotificationName::stopStreaming);
        NotificationCenter::defaultCenter().post(NotificationName::openAIServiceReloaded);
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.size(), 2);
    }

    void exportChat_data()
    {
        QTest::addColumn<int>("messageCount");
        // "blocked" resolves to "file/sub" inside a regular file, so the export directory cannot
        // be created.
        QTest::addColumn<QString>("folder"); // "" cancels; "blocked" is a path under a file
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("errorMessage");
        // An empty conversation never asks for a folder. A cancelled or written export keeps the
        // earlier error message, and only a failed directory creation replaces it.
        QTest::newRow("empty conversation") << 0 << "out" << 0 << "before";
        QTest::newRow("cancelled") << 2 << "" << 1 << "before";
        QTest::newRow("folder cannot be made") << 2 << "blocked" << 1 << "Failed to create export directory";
        QTest::newRow("written") << 2 << "out" << 1 << "before";
    }

    void exportChat()
    {
        QFETCH(int, messageCount);
        QFETCH(QString, folder);
        QFETCH(int, asked);
        QFETCH(QString, errorMessage);
        ChatFixture chat;
        // Creates the regular file that the "blocked" row uses as a parent directory.
        QFile blocker(chat.dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FakeFileManager files;
        // The exporter gets an empty persona list and the fake file manager, so nothing is opened
        // for real.
        ChatExportService exporter([] { return QList<Persona>(); }, files);
        FakeExportUi ui;
        if (!folder.isEmpty())
            ui.answer = chat.dir.filePath(folder == QStringLiteral("blocked") ? QStringLiteral("file/sub") : folder);
        chat.viewModel.setMessages(conversation(messageCount));
        chat.viewModel.setErrorMessage(QStringLiteral("before"));

        chat.viewModel.exportChat(ui, exporter);

        QCOMPARE(ui.asked, asked);
        QCOMPARE(chat.viewModel.errorMessage(), errorMessage);
        // Only the "written" row produces a file to inspect.
        if (folder != QStringLiteral("out") || messageCount == 0)
            return;
        // The chosen folder is shown exactly once, and the Markdown file written there names the
        // model of the exported messages.
        QCOMPARE(files.shownFolders, QStringList{*ui.answer});
        QFile markdown(QDir(*ui.answer).filePath(QStringLiteral("conversation.md")));
        QVERIFY(markdown.open(QIODevice::ReadOnly));
        QVERIFY(markdown.readAll().contains("**Model:** test-model"));
    }
};

QTEST_MAIN(ChatViewModelTest)
#include "tst_ChatViewModel.moc"
