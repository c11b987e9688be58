// Streams about 10 MB of server-sent chat chunks from a local fake provider (on its own thread)
// through the chat client, and reports throughput and the longest stall of the main event loop.
#include "engine/ChatStream.h"
#include "engine/OpenAIService.h"
#include "support/FakeProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
// The body grows until it reaches at least this size, so the last chunk can overshoot it a little,
// and the closing "[DONE]" event comes on top.
constexpr qsizetype targetBytes = 10 * 1024 * 1024;
// The answer goes out in pieces of this size; a body just over 10 MiB makes 161 writes, the last
// one shorter.
constexpr qsizetype writeSize = 64 * 1024;
// These runs are counted; run 0, the warm-up, comes before them, so six streams are made in all.
constexpr int runs = 5;

// The expected totals: a stream is complete only when the client saw exactly these counts.
struct Body {
    QByteArray bytes;
    qsizetype chunks = 0;
    qsizetype contentCharacters = 0;
};

// Typical token-sized chunks, as a real provider sends them.
Body makeBody()
{
    Body body;
    const QStringList words{QStringLiteral(" the"), QStringLiteral(" stream"), QStringLiteral("ing"),
                            QStringLiteral(" answer"), QStringLiteral(" café"), QStringLiteral(",\n")};
    // Chunk n carries words[n % 6]. contentCharacters counts QString units, as the client's text
    // is measured, so " café" adds 5.
    while (body.bytes.size() < targetBytes) {
        const QString &word = words.at(body.chunks % words.size());
        body.bytes += FakeProvider::chunkLine(word) + "\n\n";
        body.contentCharacters += word.size();
        ++body.chunks;
    }
    // The terminator is not counted as a chunk, so it must not raise the chunk count the client is
    // checked against.
    body.bytes += "data: [DONE]\n\n";
    return body;
}

FakeProvider::Answer answerFor(const QByteArray &body)
{
    FakeProvider::Answer answer;
    answer.head(200, {{"Content-Type", "text/event-stream"}});
    for (qsizetype offset = 0; offset < body.size(); offset += writeSize)
        answer.write(body.mid(offset, writeSize));
    return answer.end();
}

struct Result {
    double seconds = 0;
    double longestStallMs = 0;
    bool complete = false;
};

// Runs one stream to its end on the main thread while a 1 ms timer watches the event loop.
Result streamOnce(OpenAIService &service, const Body &body)
{
    // The watchdog keeps the longest gap between two ticks of a 1 ms timer: any pass of the event
    // loop that blocks shows up as a long gap.
    Result result;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.longestStallMs = std::max(result.longestStallMs, (now - lastTick) / 1e6);
        lastTick = now;
    });

    qsizetype chunks = 0;
    QString text;
    // The stream is deleted below, once the nested event loop has returned.
    ChatStream *stream = service.startStreamingChat({{ChatMessage::Role::User, QStringLiteral("Go")}});
    QObject::connect(stream, &ChatStream::chunk, [&](const ChatCompletionChunk &chunk) {
        ++chunks;
        if (chunk.content)
            text += *chunk.content;
    });
    // Both finished and failed end here, so the event loop returns either way and the elapsed time
    // is taken at the stream's end.
    auto end = [&] {
        result.seconds = clock.nsecsElapsed() / 1e9;
        watchdog.stop();
        QCoreApplication::exit();
    };
    QObject::connect(stream, &ChatStream::finished, end);
    QObject::connect(stream, &ChatStream::failed, [&](const OpenAIServiceError &error) {
        std::fprintf(stderr, "stream failed: %s\n", qPrintable(error.description()));
        end();
    });
    clock.start();
    watchdog.start();
    QCoreApplication::exec();
    delete stream;
    // A failed or short stream leaves its counts below the body's, so it is reported INCOMPLETE.
    result.complete = chunks == body.chunks && text.size() == body.contentCharacters;
    return result;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.*.debug=false"));
    const Body body = makeBody();
    const FakeProvider::Answer answer = answerFor(body.bytes);

    QThread serverThread;
    QObject anchor;
    anchor.moveToThread(&serverThread);
    serverThread.start();
    FakeProvider *provider = nullptr;
    // The blocking call creates the provider on the server thread and returns only once the
    // pointer is set, before it is read here.
    QMetaObject::invokeMethod(&anchor, [&] { provider = new FakeProvider(); }, Qt::BlockingQueuedConnection);

    OpenAIService service;
    service.makeService(QStringLiteral("sk-bench"), provider->url(QStringLiteral("/v1")).toString(),
                        QStringLiteral("bench"));

    std::printf("chat_stream: %.1f MB of SSE in %lld chunks per run, %d runs after a warm-up\n", body.bytes.size() / 1e6,
                static_cast<long long>(body.chunks), runs);
    QList<double> rates;
    double worstStall = 0;
    bool allComplete = true;
    // Run 0 warms up (threads, connections, allocator) and is not counted.
    for (int run = 0; run <= runs; ++run) {
        // The provider gets a fresh copy of the answer before each stream; the call blocks until
        // it is queued.
        QMetaObject::invokeMethod(&anchor, [&] { provider->enqueue(answer); }, Qt::BlockingQueuedConnection);
        const Result result = streamOnce(service, body);
        if (run == 0)
            continue;
        // Decimal megabytes: 10.5e6 bytes in 0.2 s gives 52.5 MB/s.
        const double rate = body.bytes.size() / 1e6 / result.seconds;
        std::printf("  run %d: %.3f s, %.1f MB/s, longest event-loop stall %.1f ms%s\n", run, result.seconds,
                    rate, result.longestStallMs, result.complete ? "" : " (INCOMPLETE)");
        rates.append(rate);
        worstStall = std::max(worstStall, result.longestStallMs);
        allComplete = allComplete && result.complete;
    }
    // With five counted runs the median is the third of the sorted rates.
    std::sort(rates.begin(), rates.end());
    std::printf("chat_stream: median %.1f MB/s, worst stall %.1f ms (targets: >= 50 MB/s, <= 16 ms)\n",
                rates.at(rates.size() / 2), worstStall);

    // The provider is deleted on its own thread, before that thread stops.
    QMetaObject::invokeMethod(&anchor, [&] { delete provider; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    // The exit status fails if any counted run was incomplete; the warm-up run is never checked.
    return allComplete ? 0 : 1;
}
