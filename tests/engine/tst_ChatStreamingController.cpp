/*
 * Drives the streaming controller end to end through ChatFixture, which connects a ChatViewModel
 * to a FakeProvider that replays scripted HTTP answers, with a test clock that advances by
 * clockStep on each read. A send appends the question and an empty assistant placeholder, the
 * provider's chunks are written into that placeholder at throttled intervals, and the answer ends
 * normally, with an error, or through a stop or a regenerate. The tests pin down what each kind of
 * stop leaves behind: a partial answer kept and marked truncated, or the question and its
 * attachments returned to the input. They also check that streamGeneration counts stops and that
 * an answer replaced by a newer one stays silent. ProcessingLog records every isProcessing
 * transition together with the text shown at that moment.
 */
#include "engine/ChatStreamingController.h"
#include "engine/ChatStream.h"
#include "engine/ChatViewModel.h"
#include "engine/ImageHelpers.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "support/ChatFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Answer = FakeProvider::Answer;
// Lets scripted provider answers serve as a QTest data column in failures_data.
Q_DECLARE_METATYPE(FakeProvider::Answer)
using namespace std::chrono_literals;

namespace {
// Upper bound in milliseconds for the QTRY waits on asynchronous answers from the local fake
// provider.
constexpr int timeout = 10000;
// Must match the controller's fixed reply word for word; the first test also expects it to be sent
// back to the provider in later history.
const QString notConfiguredText = QStringLiteral("OpenAI API is not configured. Please add your API key in Settings.");

// A small solid image, enough for the attachment manager to accept and encode.
QImage redImage()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Flattens messages to their text, which keeps whole-conversation comparisons short.
QStringList contents(const QList<Message> &messages)
{
    QStringList result;
    for (const Message &message : messages)
        result.append(message.content);
    return result;
}

// The values isProcessing took, each with the content of the last message at that moment.
struct ProcessingLog {
    QList<std::pair<bool, QString>> entries;

    // Only changes are recorded, not the value at construction, so a log created mid-answer sees
    // just the later transitions.
    explicit ProcessingLog(ChatViewModel &viewModel)
    {
        QObject::connect(&viewModel, &ChatViewModel::isProcessingChanged, &viewModel, [this, &viewModel] {
            // QList::value returns a default Message when the list is empty (index -1), so the
            // entry gets an empty string instead of an out-of-range access.
            entries.append({viewModel.isProcessing(), viewModel.messages().value(viewModel.messages().size() - 1).content});
        });
    }
    QList<bool> values() const
    {
        QList<bool> result;
        for (const auto &entry : entries)
            result.append(entry.first);
        return result;
    }
};
}

class ChatStreamingControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notConfiguredAnswersWithoutRequest()
    {
        ChatFixture chat;
        // An empty API key makes the service unconfigured; the endpoint at port 1 would be refused
        // if it were ever contacted.
        chat.service.configure({QString(), QStringLiteral("http://127.0.0.1:1"), std::nullopt});
        chat.personas.addPersona(QStringLiteral("Pirate"), QStringLiteral("Talk like a pirate."));
        chat.personas.setSelectedPersona(chat.personas.personas().first());
        ProcessingLog log(chat.viewModel);

        chat.send(QStringLiteral("hi"));

        QCOMPARE(chat.viewModel.messages().size(), 2);
        QCOMPARE(chat.viewModel.messages().first().content, QStringLiteral("hi"));
        const Message answer = chat.last();
        QCOMPARE(answer.role, MessageRole::Assistant);
        QCOMPARE(answer.content, notConfiguredText);
        QCOMPARE(answer.error, QStringLiteral("API not configured"));
        QCOMPARE(answer.modelName, QStringLiteral("test-model"));
        QCOMPARE(answer.personaId, chat.personas.personas().first().id);
        QVERIFY(!answer.wasTruncated);
        // Processing turns on and back off within the send call itself, and streamGeneration stays
        // 0 because no stream ever started.
        QCOMPARE(log.values(), (QList<bool>{true, false}));
        QCOMPARE(chat.viewModel.streaming().streamGeneration(), 0);

        // Once configured, the next send is the provider's first request, and the fixed answer
        // travels in the history like any other turn.
        chat.service.configure({QStringLiteral("sk-test"), chat.provider.url(QStringLiteral("/v1")).toString(),
                                QStringLiteral("test-model")});
        QVERIFY(chat.exchange(QStringLiteral("again"), QStringLiteral("ok")));
        QCOMPARE(chat.provider.requests().size(), 1);
        const QJsonArray sent = chat.requestMessages(0);
        // system prompt, "hi", the fixed reply and "again" make four; index 2 is the fixed reply,
        // sent as an ordinary assistant turn.
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.at(2).toObject().value(QStringLiteral("content")).toString(), notConfiguredText);
    }

    void streamsAnswerWithPersona()
    {
        ChatFixture chat;
        chat.personas.addPersona(QStringLiteral("A"), QStringLiteral("Prompt A"));
        chat.personas.addPersona(QStringLiteral("B"), QStringLiteral("Prompt B"));
        const Persona a = chat.personas.personas().at(0);
        chat.personas.setSelectedPersona(a);
        // A complete OpenAI-style event stream: role chunk, two content chunks, a finish chunk and
        // the terminating [DONE] line.
        chat.provider.enqueue(Answer::sse({FakeProvider::roleChunkLine(), FakeProvider::chunkLine(QStringLiteral("Hel")),
                                           FakeProvider::chunkLine(QStringLiteral("lo")), FakeProvider::finishChunkLine(),
                                           "data: [DONE]"}));
        chat.send(QStringLiteral("Hi"));
        // Right after send, before any byte arrives, processing is on and the placeholder already
        // exists with empty content.
        QVERIFY(chat.viewModel.isProcessing());
        QCOMPARE(chat.last().role, MessageRole::Assistant);
        QCOMPARE(chat.last().content, QString());
        // The answer belongs to the persona selected at the start, whatever is selected later.
        chat.personas.setSelectedPersona(chat.personas.personas().at(1));

        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);
        QCOMPARE(chat.last().content, QStringLiteral("Hello"));
        QCOMPARE(chat.last().personaId, a.id);
        QCOMPARE(chat.last().modelName, QStringLiteral("test-model"));
        QVERIFY(!chat.last().error);
        const QJsonArray sent = chat.requestMessages(0);
        QCOMPARE(sent.size(), 2);
        // The selected persona's prompt leads as the system message, followed by the user's
        // question.
        QCOMPARE(sent.at(0).toObject(), (QJsonObject{{"role", "system"}, {"content", "Prompt A"}}));
        QCOMPARE(sent.at(1).toObject(), (QJsonObject{{"role", "user"}, {"content", "Hi"}}));
        QCOMPARE(chat.provider.requests().first().json().value(QStringLiteral("model")).toString(),
                 QStringLiteral("test-model"));
    }

    // Twenty chunks 10 ms apart; the clock advances 10 ms per read: the writes are 50 ms apart at least.
    void writesAreThrottled()
    {
        ChatFixture chat;
        chat.clockStep = 10ms;
        QList<QString> texts;
        QString all;
        for (int i = 0; i < 20; ++i) {
            texts.append(QStringLiteral("c%1 ").arg(i));
            all += texts.last();
        }
        // The end comes later: the text pending after the last chunk is written when its interval ends, and
        // the end has nothing left to write.
        chat.provider.enqueue(ChatFixture::slowStream(texts, 10).delay(300).end());
        QList<std::chrono::nanoseconds> writeTimes;
        QStringList written;
        // Every write must target the placeholder at the end of the list and carry exactly the
        // stored message.
        connect(&chat.viewModel, &ChatViewModel::messageUpdated, this, [&](qsizetype index, const Message &message) {
            QCOMPARE(index, chat.viewModel.messages().size() - 1);
            QCOMPARE(message.id, chat.last().id);
            QCOMPARE(message, chat.last());
            writeTimes.append(chat.clockNow);
            written.append(chat.last().content);
        });
        chat.send(QStringLiteral("count"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);

        QCOMPARE(chat.last().content, all);
        // Twenty chunks spread over the fake clock collapse into a handful of writes; the joined
        // text is printed if the count falls outside the range.
        QVERIFY2(written.size() >= 2 && written.size() <= 6, qPrintable(written.join(u'|')));
        for (qsizetype i = 1; i < writeTimes.size(); ++i)
            QVERIFY(writeTimes[i] - writeTimes[i - 1] >= 50ms);
        // Each write shows a prefix of the final text, so no chunk is reordered or skipped between
        // writes.
        for (const QString &text : std::as_const(written))
            QVERIFY(all.startsWith(text));
    }

    // A provider that pauses after its first chunks (a reasoning model, a slow local server): what came
    // is written once the interval since the last write has passed, without waiting for more, in one
    // write; a stop then keeps it.
    void pausedStreamIsWrittenWithoutMoreText()
    {
        ChatFixture chat;
        chat.clockStep = 20ms;
        // hold() leaves the connection open after the two chunks, so the text can only appear
        // through the interval timer, never through the stream's end.
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("Hel"), QStringLiteral("lo")}, 0).hold());
        QSignalSpy updates(&chat.viewModel, &ChatViewModel::messageUpdated);
        chat.send(QStringLiteral("q"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.last().content, QStringLiteral("Hello"), timeout);
        QVERIFY(chat.viewModel.isProcessing());
        // Both chunks arrive together, so at most one write for the text and possibly one more.
        QVERIFY(updates.size() <= 2);

        // The stop keeps the written text and marks it truncated instead of returning the
        // question.
        chat.viewModel.streaming().stopStreaming();
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q", "Hello"}));
        QVERIFY(chat.last().wasTruncated);
        QVERIFY(!chat.viewModel.isProcessing());
        // Releases the held answer once the assertions are done.
        chat.provider.resumeHeld();
    }

    // Text that arrived and waits for its write when the stop comes is kept, marked truncated.
    void stopKeepsTextNotWrittenYet()
    {
        ChatFixture chat;
        chat.clockStep = 20ms;
        Answer answer;
        // The first hold keeps the chunk back until the test has connected to the stream; the
        // second keeps the stream open after it.
        answer.head(200, {{"Content-Type", "text/event-stream"}})
            .hold()
            .write(FakeProvider::chunkLine(QStringLiteral("Partial text")) + "\n")
            .hold();
        chat.provider.enqueue(answer);
        chat.send(QStringLiteral("q"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.provider.requests().size(), 1, timeout);
        // The live ChatStream is a child of the streaming controller, so findChild reaches it
        // without any accessor.
        ChatStream *stream = chat.viewModel.streaming().findChild<ChatStream *>();
        QVERIFY(stream);
        // Right after the controller has taken the chunk, before its write is due.
        QString shownAtStop;
        connect(stream, &ChatStream::chunk, this, [&] {
            shownAtStop = chat.last().content;
            chat.viewModel.streaming().stopStreaming();
        });
        // Lets the single chunk through, which fires the handler above and with it the stop.
        chat.provider.resumeHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);

        // Empty means the chunk had been taken but not yet written when the stop came, and the
        // stop still saved it.
        QCOMPARE(shownAtStop, QString());
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q", "Partial text"}));
        QVERIFY(chat.last().wasTruncated);
        // Because text was kept, the question is not put back into the input.
        QCOMPARE(chat.viewModel.newMessageText(), QString());
        chat.provider.resumeHeld();
    }

    void finalWriteAtEnd()
    {
        // Chunks faster than the interval are written once, at the end.
        ChatFixture chat;
        // With a 1 ms step the interval never elapses between the two chunks, so the end produces
        // the only write, "ab".
        chat.clockStep = 1ms;
        chat.provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("a")),
                                           FakeProvider::chunkLine(QStringLiteral("b"))}));
        QSignalSpy updates(&chat.viewModel, &ChatViewModel::messageUpdated);
        chat.send(QStringLiteral("q"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);
        QCOMPARE(chat.last().content, QStringLiteral("ab"));
        QCOMPARE(updates.size(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("exact");

        // The status code is combined with the message from the JSON error body.
        QTest::newRow("401 bad key") << Answer::body(401, R"({"error":{"message":"bad key"}})")
                                     << "status code 401 bad key" << true;
        // Text already received ("one two three") is discarded: the failed message's content
        // becomes the error text.
        QTest::newRow("malformed chunk after three good ones")
            << Answer::sse({FakeProvider::chunkLine(QStringLiteral("one ")), FakeProvider::chunkLine(QStringLiteral("two ")),
                            FakeProvider::chunkLine(QStringLiteral("three")), "data: {not json"})
            << "The provider sent a chunk that could not be decoded." << true;
        QTest::newRow("a web page in place of the stream")
            << Answer::body(200, "<html><body>Sign in to continue</body></html>", "text/html")
            << "The provider answered with a web page (text/html), not a stream of events. A network's sign-in page, "
               "or a base URL that leads to a website, can cause this."
            << true;
        Answer cut;
        // Headers and one chunk, then nothing: with a one-second request timeout the stalled
        // transfer fails as a timeout.
        cut.head(200, {{"Content-Type", "text/event-stream"}}).write(FakeProvider::chunkLine(QStringLiteral("part")) + "\n");
        QTest::newRow("transfer stalls mid-answer")
            << cut.hold() << "Failed to communicate with OpenAI Compatible API: The request timed out." << true;
    }

    void failures()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, description);
        QFETCH(bool, exact);
        ChatFixture chat;
        chat.provider.enqueue(answer);
        // Keeps the stall row short; the other rows end well before this limit.
        chat.setRequestTimeout(std::chrono::seconds(1));
        chat.send(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);

        const Message failed = chat.last();
        QVERIFY(failed.error);
        if (exact)
            QCOMPARE(*failed.error, description);
        else
            QVERIFY2(failed.error->startsWith(description), qPrintable(*failed.error));
        // The failed answer stays as the assistant message, its content the error prefixed with
        // "Error: ", and the view model exposes the same error text.
        QCOMPARE(failed.content, QStringLiteral("Error: ") + *failed.error);
        QCOMPARE(chat.viewModel.errorMessage(), failed.error);
        QCOMPARE(chat.viewModel.messages().size(), 2);
    }

    void stopBeforeAnyText_data()
    {
        QTest::addColumn<bool>("waitForRequest");
        // Stop before the request reaches the provider, or after it arrived but before any byte
        // came back.
        QTest::newRow("while converting") << false;
        QTest::newRow("waiting for the first byte") << true;
    }

    // The unanswered question goes back to the input with its attachments; earlier turns stay.
    void stopBeforeAnyText()
    {
        QFETCH(bool, waitForRequest);
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("first"), QStringLiteral("answer")));
        const QList<Message> before = chat.viewModel.messages();

        // An answer that stays silent for a minute, so no text can arrive before the stop.
        chat.provider.enqueue(ChatFixture::silentFor(60000));
        MessageAttachmentManager &attachments = chat.viewModel.attachments();
        QVERIFY(attachments.addImage(redImage(), QStringLiteral("Viewer")));
        attachments.addText({QStringLiteral("captured"), QStringLiteral("Editor"), std::nullopt,
                             QDateTime::currentDateTime()});
        const ImageAttachment pending = attachments.selectedImageAttachments().first();
        chat.send(QStringLiteral("the question"));
        // Sending moves the attachments out of the selection; the stop must bring them back.
        QCOMPARE(chat.viewModel.selectedImageAttachments().size(), 0);
        if (waitForRequest)
            QTRY_COMPARE_WITH_TIMEOUT(chat.provider.requests().size(), 2, timeout);
        // Text typed while waiting is replaced by the returned question.
        chat.viewModel.setNewMessageText(QStringLiteral("typed meanwhile"));

        chat.viewModel.streaming().stopStreaming();

        // Both the question and its empty placeholder are removed, leaving exactly the earlier
        // turns.
        QCOMPARE(chat.viewModel.messages(), before);
        QVERIFY(!chat.viewModel.isProcessing());
        QCOMPARE(chat.viewModel.newMessageText(), QStringLiteral("the question"));
        const QList<ImageAttachment> images = chat.viewModel.selectedImageAttachments();
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first().imageData, pending.imageData);
        QCOMPARE(images.first().timestamp, pending.timestamp);
        // The image comes back as a new attachment with the same data and timestamp, but under a
        // new id.
        QVERIFY(images.first().id != pending.id);
        QCOMPARE(chat.viewModel.selectedTexts().size(), 1);
        QCOMPARE(chat.viewModel.selectedTexts().first().text, QStringLiteral("captured"));
    }

    void stopAfterSomeText()
    {
        ChatFixture chat;
        // Both chunks arrive at once, then a minute passes before the end, so the stop always
        // lands mid-stream.
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("Partial"), QStringLiteral(" rest")}, 0).delay(60000).end());
        chat.send(QStringLiteral("q"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.last().content, QStringLiteral("Partial rest"), timeout);

        QSignalSpy updates(&chat.viewModel, &ChatViewModel::messageUpdated);
        chat.viewModel.streaming().stopStreaming();
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q", "Partial rest"}));
        QVERIFY(chat.last().wasTruncated);
        QVERIFY(!chat.last().error);
        QVERIFY(!chat.viewModel.isProcessing());
        // The stop causes exactly one update, the one that marks the kept text truncated.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(chat.viewModel.newMessageText(), QString());
    }

    void stopLeavesEarlierAnswers_data()
    {
        QTest::addColumn<bool>("deletePair");
        QTest::addColumn<bool>("withText");
        QTest::newRow("two stops, empty answer") << false << false;
        QTest::newRow("two stops, partial answer") << false << true;
        QTest::newRow("pair deleted, empty answer") << true << false;
        QTest::newRow("pair deleted, partial answer") << true << true;
    }

    // A second stop, or a stop arriving after the answered pair was deleted, never touches the
    // earlier, complete answer.
    void stopLeavesEarlierAnswers()
    {
        QFETCH(bool, deletePair);
        QFETCH(bool, withText);
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q1"), QStringLiteral("a1")));
        const QList<Message> earlier = chat.viewModel.messages();
        chat.provider.enqueue(ChatFixture::slowStream(withText ? QList<QString>{QStringLiteral("partial")} : QList<QString>{}, 0)
                                  .delay(60000)
                                  .end());
        chat.send(QStringLiteral("q2"));
        if (withText)
            QTRY_COMPARE_WITH_TIMEOUT(chat.last().content, QStringLiteral("partial"), timeout);
        else
            QTRY_COMPARE_WITH_TIMEOUT(chat.provider.requests().size(), 2, timeout);
        // Snapshot used to count how many stops the controller handles.
        const qint64 generation = chat.viewModel.streaming().streamGeneration();

        if (deletePair) {
            // Index 3 is the in-progress placeholder after q1, a1 and q2; deleting its pair
            // removes q2 as well.
            chat.viewModel.deleteMessagePair(3);
        } else {
            // Posted twice: each delivered stop raises the generation by one, and the second must
            // find nothing left to end.
            NotificationCenter::defaultCenter().post(NotificationName::stopStreaming);
            NotificationCenter::defaultCenter().post(NotificationName::stopStreaming);
        }
        // The posted stops may be handled later, so the check waits instead of reading the value
        // at once.
        QTRY_COMPARE(chat.viewModel.streaming().streamGeneration(), generation + (deletePair ? 1 : 2));

        QVERIFY(!chat.viewModel.isProcessing());
        QCOMPARE(chat.viewModel.messages().mid(0, 2), earlier);
        if (!deletePair && withText)
            QVERIFY(chat.last().wasTruncated);
        // Deleting the pair, or stopping before any text (question returned, placeholder dropped),
        // leaves 2 messages; a stop after partial text keeps all 4.
        QCOMPARE(chat.viewModel.messages().size(), deletePair || !withText ? 2 : 4);
        // Only a stop with no text and no deletion returns q2 to the input.
        QCOMPARE(chat.viewModel.newMessageText(), !deletePair && !withText ? QStringLiteral("q2") : QString());
    }

    void stopAfterAnswerEnded()
    {
        // A stop that comes just after the answer ended (or failed) leaves it as it is.
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q"), QStringLiteral("complete")));
        const QList<Message> before = chat.viewModel.messages();
        chat.viewModel.streaming().stopStreaming();
        QCOMPARE(chat.viewModel.messages(), before);
        QVERIFY(!chat.viewModel.isProcessing());
    }

    void viewModelDestroyedMidAnswer()
    {
        ChatFixture chat;
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("a"), QStringLiteral("b")}, 50).end());
        // A separate view model on the fixture's service and personas, so the test can destroy it
        // while its answer is still streaming.
        auto viewModel = std::make_unique<ChatViewModel>(chat.service, chat.personas);
        viewModel->setNewMessageText(QStringLiteral("q"));
        viewModel->sendMessage();
        QTRY_COMPARE_WITH_TIMEOUT(chat.provider.requests().size(), 1, timeout);
        QSignalSpy closed(&chat.provider, &FakeProvider::connectionClosed);
        viewModel.reset();
        // Destroying the view model must close the provider connection instead of leaving the
        // request running.
        QVERIFY(closed.wait(timeout));
    }

    void supersededTaskStaysQuiet()
    {
        // A second start while the first answer is under way: the old placeholder gets nothing and
        // the old answer's end does not end the processing of the new one.
        ChatFixture chat;
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("old")}, 50).end());
        // The second answer is slower, so the first one's end arrives while the second is still
        // running.
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("new")}, 300).end());
        chat.send(QStringLiteral("q"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.provider.requests().size(), 1, timeout);
        // Created after the first send, so it logs only what follows the restart.
        ProcessingLog log(chat.viewModel);
        chat.viewModel.streaming().startStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);

        // The old placeholder stays empty while the new answer is appended after it.
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q", "", "new"}));
        // Processing stays on across the restart, so the only recorded transition is the final
        // off, showing "new".
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries.first(), std::make_pair(false, QStringLiteral("new")));
    }

    void regenerateRefused_data()
    {
        QTest::addColumn<int>("target");
        // An assistant message with no question before it.
        QTest::newRow("first message") << 0;
        QTest::newRow("user message") << 1;
        // The assistant at index 3 follows another assistant, not a user message.
        QTest::newRow("assistant after assistant") << 3;
        QTest::newRow("unknown identifier") << -1;
    }

    void regenerateRefused()
    {
        QFETCH(int, target);
        ChatFixture chat;
        QList<Message> messages;
        for (MessageRole role : {MessageRole::Assistant, MessageRole::User, MessageRole::Assistant,
                                 MessageRole::Assistant}) {
            Message message;
            message.id = QUuid::createUuid();
            message.role = role;
            message.content = QStringLiteral("m%1").arg(messages.size());
            messages.append(message);
        }
        chat.viewModel.setMessages(messages);
        const QUuid id = target < 0 ? QUuid::createUuid() : messages.at(target).id;

        QVERIFY(!chat.viewModel.streaming().regenerate(id));
        // Gives any queued work a chance to run before checking that nothing changed.
        QCoreApplication::processEvents();
        QCOMPARE(chat.viewModel.messages(), messages);
        QVERIFY(!chat.viewModel.isProcessing());
        QCOMPARE(chat.viewModel.streaming().streamGeneration(), 0);
    }

    void regenerateOlderAnswer()
    {
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q1"), QStringLiteral("a1")));
        QVERIFY(chat.exchange(QStringLiteral("q2"), QStringLiteral("a2")));
        const QList<Message> before = chat.viewModel.messages();
        chat.provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("again"))}));

        // Regenerating a1 drops everything after q1 and answers q1 again.
        QVERIFY(chat.viewModel.streaming().regenerate(before.at(1).id));
        QVERIFY(chat.viewModel.isProcessing());
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);

        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q1", "again"}));
        QCOMPARE(chat.viewModel.messages().first(), before.first());
        QVERIFY(chat.last().id != before.at(1).id);
        QCOMPARE(chat.provider.requests().size(), 3);
        // Three requests in all, the last carrying only q1 because no persona adds a system
        // prompt.
        QCOMPARE(chat.requestMessages(2).size(), 1);
    }

    // Regenerating twice in a row makes one request; processing runs until that answer ends.
    void doubleRegenerate()
    {
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q"), QStringLiteral("first")));
        const QUuid answer = chat.last().id;
        // The "third" answer stays queued, since only one regenerate request is ever made.
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("second")}, 100).end());
        chat.provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("third"))}));
        ProcessingLog log(chat.viewModel);

        QVERIFY(chat.viewModel.streaming().regenerate(answer));
        QVERIFY(chat.viewModel.streaming().regenerate(answer));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);

        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q", "second"}));
        QCOMPARE(chat.provider.requests().size(), 2);
        // A single on and off despite the two regenerate calls, ending on "second".
        QCOMPARE(log.values(), (QList<bool>{true, false}));
        QCOMPARE(log.entries.last().second, QStringLiteral("second"));
    }

    void regenerateWhileAnswering()
    {
        ChatFixture chat;
        // The first answer shows "slow" and then stalls for a minute, so the regenerate replaces
        // it mid-stream.
        chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("slow")}, 0).delay(60000).end());
        chat.provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("fresh"))}));
        chat.send(QStringLiteral("q"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.last().content, QStringLiteral("slow"), timeout);
        ProcessingLog log(chat.viewModel);

        QVERIFY(chat.viewModel.streaming().regenerate(chat.last().id));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.viewModel.isProcessing(), timeout);
        QCOMPARE(contents(chat.viewModel.messages()), (QStringList{"q", "fresh"}));
        QVERIFY(!chat.last().wasTruncated);
        // Processing stays on through the switch to the fresh answer, so only the final off is
        // logged.
        QCOMPARE(log.values(), (QList<bool>{false}));
    }

    void stopRightAfterRegenerate_data()
    {
        QTest::addColumn<bool>("byNotification");
        QTest::newRow("stop button") << false;
        QTest::newRow("StopStreaming") << true;
    }

    // The stop holds: no answer streams afterwards. The stop button ends the pending restart; a
    // posted stop runs after it and ends the new, still empty answer, returning the question.
    void stopRightAfterRegenerate()
    {
        QFETCH(bool, byNotification);
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q"), QStringLiteral("kept")));
        const QList<Message> before = chat.viewModel.messages();

        QVERIFY(chat.viewModel.streaming().regenerate(chat.last().id));
        if (byNotification)
            NotificationCenter::defaultCenter().post(NotificationName::stopStreaming);
        else
            chat.viewModel.streaming().stopStreaming();
        // Runs the queued restart and any posted stop before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!chat.viewModel.isProcessing());
        // A posted stop ends the new empty answer, so the pair goes and "q" returns to the input;
        // the stop button keeps the old pair.
        QCOMPARE(chat.viewModel.messages(), byNotification ? QList<Message>() : before);
        QCOMPARE(chat.viewModel.newMessageText(), byNotification ? QStringLiteral("q") : QString());

        QVERIFY(chat.exchange(QStringLiteral("next"), QStringLiteral("n")));
        // Two requests: the regenerate never reached the provider, and the next send works
        // normally.
        QCOMPARE(chat.provider.requests().size(), 2);
        QCOMPARE(chat.last().content, QStringLiteral("n"));
    }

    void regenerateSkippedWhenConversationChanged()
    {
        ChatFixture chat;
        QVERIFY(chat.exchange(QStringLiteral("q"), QStringLiteral("a")));
        QVERIFY(chat.viewModel.streaming().regenerate(chat.last().id));
        // The conversation is replaced before the queued restart runs, so the restart finds
        // nothing and starts no answer.
        chat.viewModel.setMessages({});
        QCoreApplication::processEvents();
        QVERIFY(chat.viewModel.messages().isEmpty());
        QVERIFY(!chat.viewModel.isProcessing());
    }
};

QTEST_MAIN(ChatStreamingControllerTest)
#include "tst_ChatStreamingController.moc"
