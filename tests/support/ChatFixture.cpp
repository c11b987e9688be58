/*
 * Puts a chat view model in front of a FakeProvider, with a settings file in a temporary
 * directory, a persona store on those settings and a service pointed at the fake provider.
 * configure() gives the service the provider's /v1 address with a fixed key and model, and
 * setRequestTimeout() applies it again after changing the timeout. The helpers queue answers on
 * the provider, send text through the view model and read back the requests the provider got. The
 * streaming clock is replaced so that time advances only when it is read.
 */
#include "support/ChatFixture.h"

#include "engine/ChatStreamingController.h"

#include <QJsonArray>
#include <QTest>

ChatFixture::ChatFixture()
    : defaults(dir.filePath(QStringLiteral("settings.conf"))),
      personas(defaults),
      viewModel(service, personas)
{
    configure();
    // Each read moves the clock forward by clockStep before returning it, so the reads give 60 ms,
    // 120 ms, 180 ms and so on.
    viewModel.streaming().setClock([this] { return clockNow += clockStep; });
}

void ChatFixture::configure()
{
    service.configure({QStringLiteral("sk-test"), provider.url(QStringLiteral("/v1")).toString(),
                       QStringLiteral("test-model")});
}

void ChatFixture::setRequestTimeout(std::chrono::milliseconds timeout)
{
    service.setRequestTimeout(timeout);
    configure();
}

void ChatFixture::send(const QString &text)
{
    viewModel.setNewMessageText(text);
    viewModel.sendMessage();
}

bool ChatFixture::exchange(const QString &text, const QString &answer)
{
    // The answer is queued before the message is sent, so it is waiting when the request arrives.
    // The exchange then waits up to 10 s for processing to stop.
    provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(answer)}));
    send(text);
    return QTest::qWaitFor([this] { return !viewModel.isProcessing(); }, 10000);
}

FakeProvider::Answer ChatFixture::slowStream(const QList<QString> &texts, int delayMs)
{
    FakeProvider::Answer answer;
    answer.head(200, {{"Content-Type", "text/event-stream"}});
    for (const QString &text : texts)
        answer.delay(delayMs).write(FakeProvider::chunkLine(text) + "\n");
    return answer;
}

FakeProvider::Answer ChatFixture::silentFor(int delayMs)
{
    FakeProvider::Answer answer;
    // The delay comes before the head, and end() follows right after it, so the stream carries no
    // chunks.
    answer.delay(delayMs).head(200, {{"Content-Type", "text/event-stream"}});
    return answer.end();
}

QJsonArray ChatFixture::requestMessages(qsizetype n) const
{
    // at(n) requires that the provider has received at least n+1 requests.
    return provider.requests().at(n).json().value(QStringLiteral("messages")).toArray();
}
