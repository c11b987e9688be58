/*
 * Drives the chat service against a scripted local provider and checks both what goes out on the
 * wire and what comes back. Each test configures an OpenAIService and starts either a streamed
 * chat or a plain sendChat. It then waits on the ChatStream or ChatCompletionReply signals until
 * the exchange is done. The provider records every request, so the method, path, headers and JSON
 * body can be compared. Answers are built step by step from heads, writes, delays, holds and early
 * closes, which covers event-stream parsing, refusals by status, transport failures, redirects,
 * timeouts, size limits and pasted keys.
 */
#include "engine/ChatCompletionReply.h"
#include "engine/ChatStream.h"
#include "engine/OpenAIService.h"
#include "engine/ProviderTemplate.h"
#include "support/FakeProvider.h"
#include "support/HostileHttpServer.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using Answer = FakeProvider::Answer;

namespace {
// One user message saying Hello; it is the history sent by every request in these tests.
const QList<ChatMessage> hello{{ChatMessage::Role::User, QStringLiteral("Hello")}};

// What a stream delivered.
struct Received {
    // Content of each chunk in arrival order; nullopt stands for a chunk that carried no content,
    // such as a role or finish chunk.
    QList<std::optional<QString>> chunks;
    // Counted rather than flagged, so a test can assert that finished came exactly once.
    int finished = 0;
    QList<OpenAIServiceError> errors;

    // True once the stream ended either way; QTRY_VERIFY polls this while the event loop runs.
    bool done() const { return finished + errors.size() > 0; }
    QString text() const
    {
        QString all;
        // Chunks without content add nothing to the joined text.
        for (const auto &chunk : chunks)
            all += chunk.value_or(QString());
        return all;
    }
};

// Takes ownership of the stream and connects its three signals, with the stream as context, so the
// handlers go away with it. Because each test declares Received before the returned pointer, the
// stream is deleted first and the captured reference never outlives its target.
std::unique_ptr<ChatStream> record(ChatStream *stream, Received &received)
{
    QObject::connect(stream, &ChatStream::chunk, stream,
                     [&received](const ChatCompletionChunk &chunk) { received.chunks.append(chunk.content); });
    QObject::connect(stream, &ChatStream::finished, stream, [&received] { ++received.finished; });
    QObject::connect(stream, &ChatStream::failed, stream,
                     [&received](const OpenAIServiceError &error) { received.errors.append(error); });
    return std::unique_ptr<ChatStream>(stream);
}

// Points at the fake provider's port with path /v1, so requests should arrive at
// /v1/chat/completions; no model is given, so the default model is sent.
ActiveConfiguration configurationFor(const FakeProvider &provider, const QString &path = QStringLiteral("/v1"))
{
    return {QStringLiteral("sk-test"), provider.url(path).toString(), std::nullopt};
}

// Every transport failure's description starts with this text; the tests append the expected
// reason to it.
const QByteArray transportPrefix = "Failed to communicate with OpenAI Compatible API: ";
// The description of a failure for a data line that is not a usable chunk.
const QString undecodable = QStringLiteral("The provider sent a chunk that could not be decoded.");
}

class OpenAIServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each preset and each hand-typed base URL maps to its chat completions endpoint. A trailing
    // slash is dropped, an existing path such as /v1beta/openai or a proxy prefix is kept, and
    // /chat/completions is appended.
    void requestURL_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OpenAI") << ProviderBaseURL::openAI << "https://api.openai.com/v1/chat/completions";
        QTest::newRow("Anthropic") << ProviderBaseURL::anthropic << "https://api.anthropic.com/v1/chat/completions";
        QTest::newRow("Ollama") << ProviderBaseURL::ollama << "http://localhost:11434/v1/chat/completions";
        QTest::newRow("Gemini") << ProviderBaseURL::googleGemini
                                << "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions";
        QTest::newRow("OpenRouter") << ProviderBaseURL::openRouter << "https://openrouter.ai/api/v1/chat/completions";
        QTest::newRow("OpenAI with a trailing slash")
            << ProviderBaseURL::openAI + QLatin1Char('/') << "https://api.openai.com/v1/chat/completions";
        QTest::newRow("host, port 11434 and /v1")
            << "http://192.168.1.20:11434/v1" << "http://192.168.1.20:11434/v1/chat/completions";
        QTest::newRow("host and port only") << "myhost:8080" << "https://myhost:8080/v1/chat/completions";
        QTest::newRow("proxy path") << "https://example.com/api/proxy/v1"
                                    << "https://example.com/api/proxy/v1/chat/completions";
    }

    void requestURL()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, expected);
        OpenAIService service;
        // makeService takes the key, base URL and model directly, without an ActiveConfiguration.
        service.makeService(QStringLiteral("key"), baseURL, QStringLiteral("m"));
        QCOMPARE(service.requestURL().toString(), expected);
    }

    void configuration()
    {
        OpenAIService service;
        // Before any configuration there is no client, but a default model is already set.
        QCOMPARE(service.currentModel(), QStringLiteral("gpt-4o-mini"));
        QVERIFY(!service.isConfigured());

        // The configuration holds the key, the base URL and the model, in that order.
        service.configure({QStringLiteral("k"), QStringLiteral("http://127.0.0.1:1/v1"), QStringLiteral("llama3")});
        QVERIFY(service.isConfigured());
        QCOMPARE(service.currentModel(), QStringLiteral("llama3"));

        // An empty key or a missing base URL leaves no client and keeps the model.
        service.configure({QString(), QStringLiteral("http://127.0.0.1:1/v1"), QStringLiteral("other")});
        // A refused configuration leaves no client but does not touch the stored model, so llama3
        // remains.
        QVERIFY(!service.isConfigured());
        QCOMPARE(service.currentModel(), QStringLiteral("llama3"));
        service.configure({QStringLiteral("k"), std::nullopt, QStringLiteral("other")});
        QVERIFY(!service.isConfigured());

        // A missing model falls back to the default rather than keeping the previous llama3.
        service.configure({QStringLiteral("k"), QStringLiteral("http://127.0.0.1:1/v1"), std::nullopt});
        QCOMPARE(service.currentModel(), QStringLiteral("gpt-4o-mini"));

        // An empty key also leaves makeService without a client; the model stays at the default
        // set just before.
        service.makeService(QString(), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("x"));
        QVERIFY(!service.isConfigured());
        QCOMPARE(service.currentModel(), QStringLiteral("gpt-4o-mini"));
        // An empty model string is taken as it is: the service is configured and the current model
        // is empty, unlike a missing model in configure.
        service.makeService(QStringLiteral("k"), QStringLiteral("http://127.0.0.1:1"), QString());
        QVERIFY(service.isConfigured());
        QCOMPARE(service.currentModel(), QString());
    }

    void sendsExactlyTheRequest_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("streamed") << true;
        QTest::newRow("sendChat") << false;
    }

    // Runs once streamed and once through sendChat; both must send the same request except for the
    // stream flag.
    void sendsExactlyTheRequest()
    {
        QFETCH(bool, streamed);
        FakeProvider provider;
        provider.enqueue(streamed ? Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi"))})
                                  : Answer::body(200, FakeProvider::completionBody(QStringLiteral("Hi"))));
        OpenAIService service;
        service.configure(configurationFor(provider));

        std::unique_ptr<ChatExchange> exchange;
        if (streamed)
            exchange.reset(service.startStreamingChat(hello));
        else
            exchange.reset(service.sendChat(hello));
        // Both exchange types are held through their common base, so isDone works for either.
        QTRY_VERIFY(exchange->isDone());

        // One call made exactly one request, with nothing sent before or after it.
        QCOMPARE(provider.requests().size(), 1);
        const FakeProvider::Request request = provider.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        // The key travels only as a Bearer token in Authorization.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer sk-test"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Besides the two, only what the network module itself sends.
        const QList<QByteArray> transportHeaders{"host", "content-length", "accept-encoding", "user-agent"};
        // Any header other than these six names fails the test, and the failure message names the
        // extra header.
        for (const FakeProvider::Header &header : request.headers) {
            const QByteArray name = header.first.toLower();
            QVERIFY2(name == "authorization" || name == "content-type" || transportHeaders.contains(name),
                     name.constData());
        }

        const QJsonObject body = request.json();
        // The body holds exactly these three keys; keys() comes back sorted.
        QCOMPARE(body.keys(), (QStringList{"messages", "model", "stream"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
        // stream is true for startStreamingChat and false for sendChat.
        QCOMPARE(body.value("stream"), QJsonValue(streamed));
        // A plain-text message is sent with its content as a string, not as an array of parts.
        QCOMPARE(body.value("messages").toArray(),
                 (QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hello"}}}));
    }

    void namedModelOverridesCurrentModel()
    {
        FakeProvider provider;
        provider.enqueue(Answer::sse({}));
        OpenAIService service;
        service.configure(configurationFor(provider));
        Received received;
        // The model argument applies to this one request in place of the configured model.
        const auto stream = record(service.startStreamingChat(hello, QStringLiteral("o4-mini")), received);
        QTRY_VERIFY(received.done());
        QCOMPARE(provider.requests().first().json().value("model").toString(), QStringLiteral("o4-mini"));
    }

    // Each row scripts one answer and lists the chunk contents expected in order. It also gives
    // the failure text, which is empty when the stream should finish cleanly.
    void streamedLines_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QList<std::optional<QString>>>("chunks");
        QTest::addColumn<QString>("error");
        using Chunks = QList<std::optional<QString>>;
        const std::optional<QString> none;
        const QByteArray a = FakeProvider::chunkLine(QStringLiteral("A"));
        const QByteArray b = FakeProvider::chunkLine(QStringLiteral("b"));

        // Role and finish chunks carry no content and arrive as nullopt; the [DONE] line adds no
        // chunk.
        QTest::newRow("role, content, final, DONE")
            << Answer::sse({FakeProvider::roleChunkLine(), a, b, FakeProvider::finishChunkLine(), "data: [DONE]"})
            << Chunks{none, "A", "b", none} << QString();
        // Only data lines are parsed; blank lines and event, id, retry and comment lines are
        // skipped.
        QTest::newRow("blank, event and comment lines yield nothing")
            << Answer::sse({"", "event: message", ": keep-alive", a, "", "id: 7", "retry: 10", b, ""})
            << Chunks{"A", "b"} << QString();
        QTest::newRow("CRLF") << Answer::sse({a, "", b, "", "data: [DONE]"}, "\r\n") << Chunks{"A", "b"} << QString();
        // [DONE] does not end the stream here: the chunks after it are still delivered, with or
        // without a space after data: and with a trailing space.
        QTest::newRow("DONE with or without space ends nothing")
            << Answer::sse({"data:[DONE]", a, "data: [DONE] ", b}) << Chunks{"A", "b"} << QString();
        QTest::newRow("data without a space")
            << Answer::sse({R"(data:{"choices":[{"delta":{"content":"x"}}]})"}) << Chunks{"x"} << QString();
        // An empty choices array and null content each still yield a chunk, one without content.
        QTest::newRow("empty choices, null content")
            << Answer::sse({R"(data: {"choices":[]})", R"(data: {"choices":[{"delta":{"content":null}}]})"})
            << Chunks{none, none} << QString();
        // A last line without a line break is still read when the body ends.
        QTest::newRow("last line without line end")
            << Answer().head(200).write(a + "\n").write(b).end() << Chunks{"A", "b"} << QString();

        const QByteArray split = FakeProvider::chunkLine(QStringLiteral("café"));
        // Points one byte into the two-byte UTF-8 é, so the first write ends in the middle of the
        // character and decoding must wait for the rest.
        const qsizetype inside = split.indexOf("\xC3\xA9") + 1;
        QTest::newRow("UTF-8 split between writes")
            << Answer().head(200).write(split.left(inside)).delay(30).write(split.mid(inside) + "\n").end()
            << Chunks{QStringLiteral("café")} << QString();
        // The first write stops 9 bytes into the line, and the second ends on CR, so both the line
        // and its CR LF ending straddle writes.
        QTest::newRow("line split between writes, CRLF split too")
            << Answer().head(200).write(a.left(9)).delay(20).write(a.mid(9) + "\r").delay(20).write("\n" + b + "\n").end()
            << Chunks{"A", "b"} << QString();

        // Decoding stops at the first bad line: A is kept, b is never delivered, and the stream
        // fails.
        QTest::newRow("malformed JSON fails the stream")
            << Answer::sse({a, "data: {bad", b}) << Chunks{"A"} << undecodable;
        QTest::newRow("content of the wrong type fails the stream")
            << Answer::sse({R"(data: {"choices":[{"delta":{"content":5}}]})"}) << Chunks{} << undecodable;
        // The data must be a JSON object with choices; an array, or an object without choices,
        // fails the stream.
        QTest::newRow("a JSON array is no chunk") << Answer::sse({"data: [1]"}) << Chunks{} << undecodable;
        QTest::newRow("an object without choices is no chunk")
            << Answer::sse({a, R"(data: {"id":"1","object":"chat.completion.chunk"})", b}) << Chunks{"A"}
            << undecodable;
        // Servers send refusals and rate limits this way, with status 200.
        QTest::newRow("an error object fails with the provider's message")
            << Answer::sse({a, R"(data: {"error":{"message":"Rate limit reached for requests","type":"requests"}})", b})
            << Chunks{"A"} << QStringLiteral("Rate limit reached for requests");
        // An error given as a plain string is reported as it is.
        QTest::newRow("an error given as text")
            << Answer::sse({R"(data: {"error":"The model is overloaded"})"}) << Chunks{}
            << QStringLiteral("The model is overloaded");
        // An error object without a message falls back to the generic decoding failure.
        QTest::newRow("an error object without a message")
            << Answer::sse({R"(data: {"error":{"code":500}})"}) << Chunks{} << undecodable;
        // A body without a single event is no answer: the failure says what came instead.
        const QByteArray gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\xaf"
                                 "\xca\x2c\x00\x00\x4a\x9b\xb1\x5c\x0b\x00\x00\x00",
                                 31);
        // Both gzip rows expect this text, whether the head says event stream or gives no type, so
        // detection does not rest on the header alone.
        const QString gzipMessage = QStringLiteral(
            "The provider's answer could not be read as a stream of events: it came compressed (gzip) without saying "
            "so. A proxy or server in between may pass the provider's compressed answer on as it is.");
        // When the whole body brought no event, the failure text says what it was instead: an HTML
        // page, compressed bytes, the provider's error object, a non-streamed completion, plain
        // text, or nothing at all.
        QTest::newRow("a network's sign-in page")
            << Answer::body(200,
                            "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n<body>Wi-Fi</body></html>",
                            "text/html; charset=UTF-8")
            << Chunks{}
            << QStringLiteral("The provider answered with a web page (text/html), not a stream of events. A network's "
                              "sign-in page, or a base URL that leads to a website, can cause this.");
        QTest::newRow("gzip passed on as an event stream")
            << Answer().head(200, {{"Content-Type", "text/event-stream"}}).write(gzipped).end() << Chunks{}
            << gzipMessage;
        QTest::newRow("gzip passed on with no type")
            << Answer().head(200, {}, Answer::Framing::UntilClose).write(gzipped).end() << Chunks{} << gzipMessage;
        // An error object as the whole body yields the provider's own message, taken from
        // error.message.
        QTest::newRow("the provider's error object as the whole body")
            << Answer::body(200, "{\n  \"error\": {\n    \"message\": \"Invalid model: gpt-5o\",\n    \"type\": "
                                 "\"invalid_request_error\"\n  }\n}\n")
            << Chunks{} << QStringLiteral("Invalid model: gpt-5o");
        // A complete non-streamed completion is refused, and the failure names its content type.
        QTest::newRow("an answer that is not streamed")
            << Answer::body(200, FakeProvider::completionBody(QStringLiteral("Hi"))) << Chunks{}
            << QStringLiteral("The provider answered with application/json content, not a stream of events.");
        // Text that is not an event line under the event-stream type gives the generic unreadable
        // message.
        QTest::newRow("plain text in an event stream")
            << Answer().head(200, {{"Content-Type", "text/event-stream"}}).write("Service temporarily paused\n").end()
            << Chunks{} << QStringLiteral("The provider's answer could not be read as a stream of events.");
        // An empty event stream and a stream of comments and events alone fail the same way, since
        // neither held a data line.
        QTest::newRow("an event stream with nothing in it")
            << Answer::sse({}) << Chunks{} << QStringLiteral("The provider ended its answer without sending anything.");
        QTest::newRow("an event stream of comments alone")
            << Answer::sse({": keep-alive", "", "event: ping", ""}) << Chunks{}
            << QStringLiteral("The provider ended its answer without sending anything.");
        // Qt now and then takes a close in the middle of a chunked body for its end: the cut line then
        // fails to decode. Either way the stream fails with what came before.
        QTest::newRow("abrupt close mid-stream")
            << Answer().head(200).write(a + "\n").write("data: {\"cho").hold().closeEarly() << Chunks{"A"}
            << QStringLiteral("*");
    }

    void streamedLines()
    {
        QFETCH(Answer, answer);
        QFETCH(QList<std::optional<QString>>, chunks);
        QFETCH(QString, error);
        FakeProvider provider;
        provider.enqueue(answer);
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        // An answer held mid-body goes on once a chunk has come through.
        QObject::connect(stream.get(), &ChatStream::chunk, &provider, &FakeProvider::resumeHeld, Qt::QueuedConnection);
        QTRY_VERIFY(received.done());
        QCOMPARE(received.chunks, chunks);
        // An empty error means a clean end: exactly one finished signal and no failure.
        if (error.isEmpty()) {
            QCOMPARE(received.finished, 1);
            QVERIFY(received.errors.isEmpty());
            return;
        }
        // A failed stream never also reports finished, and it fails exactly once.
        QCOMPARE(received.finished, 0);
        QCOMPARE(received.errors.size(), 1);
        // The star row accepts a description with the transport prefix or the decoding text, and
        // prints the actual one if neither matches.
        if (error == QStringLiteral("*"))
            QVERIFY2(received.errors.first().description().startsWith(transportPrefix)
                         || received.errors.first().description() == undecodable,
                     qPrintable(received.errors.first().description()));
        else
            QCOMPARE(received.errors.first().description(), error);
    }

    // Non-success statuses fail as API errors described as "status code" and the number. The
    // provider's message follows when the body is a JSON error object with a message string.
    void refusals_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("description");
        QTest::newRow("401 with message") << Answer::body(401, R"({"error":{"message":"bad key","type":"auth"}})")
                                          << "status code 401 bad key";
        // The WWW-Authenticate header does not change the outcome: the description is the same as
        // for the plain 401.
        QTest::newRow("401 asking for authentication")
            << Answer()
                   .head(401, {{"WWW-Authenticate", "Bearer"}, {"Content-Type", "application/json"}},
                         Answer::Framing::ContentLength)
                   .write(R"({"error":{"message":"bad key"}})")
                   .end()
            << "status code 401 bad key";
        // An error object without a message adds the fixed placeholder text, while an HTML body or
        // a string error adds nothing after the code.
        QTest::newRow("400 without message") << Answer::body(400, R"({"error":{}})")
                                             << "status code 400 NO ERROR MESSAGE PROVIDED";
        QTest::newRow("502 with HTML") << Answer::body(502, "<html><body>Bad gateway</body></html>", "text/html")
                                       << "status code 502";
        QTest::newRow("error that is a string") << Answer::body(500, R"({"error":"overloaded"})")
                                                << "status code 500";
        // The error body arrives in two writes 20 ms apart; the message is read only once the
        // whole body is in.
        QTest::newRow("404 streamed slowly")
            << Answer().head(404).write(R"({"error":)").delay(20).write(R"({"message":"no such model"}})").end()
            << "status code 404 no such model";
        // A 201 with a valid completion body still fails with its code.
        QTest::newRow("201 is no success") << Answer::body(201, FakeProvider::completionBody(QStringLiteral("x")))
                                           << "status code 201";
        // A redirect with no Location is not followed and reports its code.
        QTest::newRow("redirect without location") << Answer::body(302, "") << "status code 302";
    }

    void refusals()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, description);
        FakeProvider provider;
        provider.enqueue(answer);
        // Queued twice, because the stream and then sendChat each make one request.
        provider.enqueue(answer);
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        QVERIFY(received.chunks.isEmpty());
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().kind(), OpenAIServiceError::Kind::ApiError);
        QCOMPARE(received.errors.first().description(), description);

        // The answer that is not streamed fails the same way.
        std::unique_ptr<ChatCompletionReply> reply(service.sendChat(hello));
        QSignalSpy failed(reply.get(), &ChatCompletionReply::failed);
        QTRY_COMPARE(failed.size(), 1);
        // The error comes as a QVariant in the failed signal's first argument.
        QCOMPARE(failed.first().first().value<OpenAIServiceError>().description(), description);
    }

    void closedPortIsATransportError()
    {
        // Port 0 picks a free port; closing it at once leaves a port where connections are
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        OpenAIService service;
        service.configure({QStringLiteral("sk-test"), QStringLiteral("http://127.0.0.1:%1/v1").arg(port), {}});
        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().kind(), OpenAIServiceError::Kind::Transport);
        // The network layer's text is appended to the prefix unchanged.
        QCOMPARE(received.errors.first().description(), transportPrefix + "Connection refused");
    }

    // None of these base URLs can carry an HTTP request. Each must fail as a transport error with
    // the usual prefix.
    void unusableURLsFailCleanly_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::newRow("ftp") << "ftp://example.com/v1";
        QTest::newRow("file") << "file:///tmp/socket";
        QTest::newRow("no URL at all") << "not a url";
    }

    void unusableURLsFailCleanly()
    {
        QFETCH(QString, baseURL);
        OpenAIService service;
        service.makeService(QStringLiteral("k"), baseURL, QStringLiteral("m"));
        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QVERIFY(!received.done()); // reported after the call returned
        QTRY_VERIFY(received.done());
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().kind(), OpenAIServiceError::Kind::Transport);
        QVERIFY(received.errors.first().description().startsWith(transportPrefix));
    }

    void notConfigured()
    {
        OpenAIService service;
        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        // As with an unusable URL, the failure waits for the event loop, so a caller can connect
        // to the stream before it arrives.
        QVERIFY(!received.done());
        QTRY_VERIFY(received.done());
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().description(), QStringLiteral("OpenAI service is not configured"));

        std::unique_ptr<ChatCompletionReply> reply(service.sendChat(hello));
        QSignalSpy failed(reply.get(), &ChatCompletionReply::failed);
        QTRY_COMPARE(failed.size(), 1);
        // The reply's error equals notConfigured(), so the stream and the reply report the same
        // error.
        QCOMPARE(failed.first().first().value<OpenAIServiceError>(), OpenAIServiceError::notConfigured());
    }

    // Once the service reads keys ahead, an awaited key is read as soon as it is configured (again for each
    // new configuration), and the first request goes out with it without asking again; before that, only a
    // request asks.
    void keysReadAhead()
    {
        FakeProvider provider;
        provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi"))}));
        const QString baseURL = provider.url(QStringLiteral("/v1")).toString();
        OpenAIService service;
        QStringList asked;
        // Builds a key source that records each time it is asked, then answers at once with its
        // key and an empty second string.
        const auto sourceFor = [&asked](const QString &key) {
            return [&asked, key](QObject *, const OpenAIService::KeyReceiver &receive) {
                asked.append(key);
                receive(key, QString());
            };
        };
        service.configureWithKeyFrom(baseURL, QStringLiteral("m"), sourceFor(QStringLiteral("sk-first")));
        // Configuring with a key source does not ask for the key yet.
        QVERIFY(asked.isEmpty());
        service.readKeyAhead();
        // readKeyAhead asks the current source right away.
        QCOMPARE(asked, QStringList{QStringLiteral("sk-first")});
        // Another selection: its key is read at once.
        service.configureWithKeyFrom(baseURL, QStringLiteral("m"), sourceFor(QStringLiteral("sk-second")));
        QCOMPARE(asked, (QStringList{QStringLiteral("sk-first"), QStringLiteral("sk-second")}));

        Received received;
        // The request uses the key that was already read, so the source count stays at two.
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        QCOMPARE(received.finished, 1);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(provider.requests().first().header("Authorization"), QByteArray("Bearer sk-second"));
    }

    void sendChatReadsTheCompletion()
    {
        FakeProvider provider;
        provider.enqueue(Answer::body(200, FakeProvider::completionBody(QStringLiteral("Pong"))));
        // Queued for the second sendChat below.
        provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("x"))}));
        OpenAIService service;
        service.configure(configurationFor(provider));

        std::unique_ptr<ChatCompletionReply> reply(service.sendChat(hello));
        QSignalSpy finished(reply.get(), &ChatCompletionReply::finished);
        QTRY_COMPARE(finished.size(), 1);
        // The ChatCompletion arrives wrapped in the finished signal's first argument.
        QCOMPARE(finished.first().first().value<ChatCompletion>().content, QStringLiteral("Pong"));

        // A streamed body is no completion.
        reply.reset(service.sendChat(hello));
        QSignalSpy failed(reply.get(), &ChatCompletionReply::failed);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<OpenAIServiceError>().kind(), OpenAIServiceError::Kind::ApiError);
    }

    void redirectWithinTheOriginKeepsTheKey()
    {
        FakeProvider provider;
        // A 308 to another path on the same host and port is followed, and the key goes with it.
        provider.enqueue(Answer::redirect(308, provider.url(QStringLiteral("/v2/chat/completions"))));
        provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("ok"))}));
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        QCOMPARE(received.text(), QStringLiteral("ok"));
        // The provider saw two requests: the original one and the one at the new path.
        QCOMPARE(provider.requests().size(), 2);
        QCOMPARE(provider.requests().at(1).path, QByteArray("/v2/chat/completions"));
        QCOMPARE(provider.requests().at(1).header("Authorization"), QByteArray("Bearer sk-test"));
    }

    // The key is meant for the provider's origin alone: a redirect anywhere else ends the request there,
    // saying where it led, and nothing reaches the other server.
    void redirectToAnotherOriginIsRefused_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("another port") << false;
        QTest::newRow("another host") << true;
    }
    void redirectToAnotherOriginIsRefused()
    {
        QFETCH(bool, otherHost);
        FakeProvider first;
        FakeProvider second;
        // The query token lets the test check that the refusal names only the host and port of the
        // target.
        QUrl elsewhere = second.url(QStringLiteral("/v1/chat/completions?token=x"));
        // In the other-host row the host becomes localhost; in both rows the port is the second
        // provider's, so the origin differs from the first provider's.
        if (otherHost)
            elsewhere.setHost(QStringLiteral("localhost"));
        first.enqueue(Answer::redirect(307, elsewhere));
        OpenAIService service;
        service.configure(configurationFor(first));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().kind(), OpenAIServiceError::Kind::Transport);
        // The message gives the host, port and scheme, but not the path or query.
        QCOMPARE(received.errors.first().description(),
                 transportPrefix
                     + QStringLiteral("Refused a redirect to another origin (%1:%2 over http).")
                           .arg(elsewhere.host())
                           .arg(second.port()));
        // Nothing reached the second provider.
        QVERIFY(second.requests().isEmpty());
    }

    // Keys as users paste them: the line break or spaces around a key are not part of it; a line break
    // inside one is refused before anything is sent, so it can never add a header of its own.
    void keysAsPasted_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        // An empty error means the key must be trimmed and sent as sk-test.
        QTest::newRow("a trailing line break") << "sk-test\n" << "";
        QTest::newRow("spaces and a CR LF around it") << "  sk-test \r\n" << "";
        // A control character inside the trimmed key refuses the request; the text follows the
        // transport prefix.
        QTest::newRow("a line break inside")
            << "sk-test\r\nX-Injected: yes"
            << "The API Key field holds a line break or another control character inside the key. Paste the key "
               "again.";
        QTest::newRow("a tab inside")
            << "sk-\ttest"
            << "The API Key field holds a line break or another control character inside the key. Paste the key "
               "again.";
    }
    void keysAsPasted()
    {
        QFETCH(QString, key);
        QFETCH(QString, error);
        FakeProvider provider;
        provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi"))}));
        OpenAIService service;
        service.configure({key, provider.url(QStringLiteral("/v1")).toString(), std::nullopt});
        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        if (error.isEmpty()) {
            QCOMPARE(received.text(), QStringLiteral("Hi"));
            QCOMPARE(provider.requests().first().header("Authorization"), QByteArray("Bearer sk-test"));
            return;
        }
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().description(), transportPrefix + error);
        // The refusal comes before any connection, so the provider recorded nothing.
        QVERIFY(provider.requests().isEmpty());
    }

    // A model name stored with a control character inside (before the store refused such names) is never
    // sent: the request fails at once and says which field to mend.
    void aModelNameWithAControlCharacterIsNotSent_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("a line break") << "gpt-4o\nX-Injected: yes";
        QTest::newRow("a tab") << "gpt-4o\tmini";
        QTest::newRow("DEL") << "gpt-4o\x7f";
        // U+2028 is refused too, so the check is not limited to ASCII control bytes.
        QTest::newRow("a line separator") << QStringLiteral("gpt-4o\u2028");
    }
    void aModelNameWithAControlCharacterIsNotSent()
    {
        QFETCH(QString, model);
        const QString refusal = QStringLiteral("The model name holds a line break or another control character, so "
                                               "the request was not sent. Edit the provider in Settings and type "
                                               "the model's name again.");
        FakeProvider provider;
        provider.setDefaultAnswer(Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi"))}));
        OpenAIService service;
        service.configure({QStringLiteral("sk-test"), provider.url(QStringLiteral("/v1")).toString(), model});
        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        QCOMPARE(received.errors.size(), 1);
        // Both the stream and sendChat refuse with the same text.
        QCOMPARE(received.errors.first().description(), refusal);

        std::unique_ptr<ChatCompletionReply> reply(service.sendChat(hello));
        QSignalSpy failed(reply.get(), &ChatCompletionReply::failed);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<OpenAIServiceError>().description(), refusal);
        QVERIFY(provider.requests().isEmpty());
    }

    // Each answer pauses for 10 seconds, far beyond the 300 ms timeout set below: one before the
    // head and one after the first chunk.
    void stalledTransferTimesOut_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("chunks");
        QTest::newRow("before the headers")
            << Answer().delay(10000).head(200).end() << QString();
        QTest::newRow("mid-stream")
            << Answer().head(200).write(FakeProvider::chunkLine(QStringLiteral("A")) + "\n").delay(10000).end()
            << QStringLiteral("A");
    }

    void stalledTransferTimesOut()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, chunks);
        FakeProvider provider;
        provider.enqueue(answer);
        OpenAIService service;
        // The mid-stream row also times out, so the limit covers a stall after data has started,
        // not only the wait for the head.
        service.setRequestTimeout(std::chrono::milliseconds(300));
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        // The 8 s bound only limits how long the test waits; the timeout should fire well before
        // the 10 s delays end.
        QTRY_VERIFY_WITH_TIMEOUT(received.done(), 8000);
        // Chunks that came before the stall are kept.
        QCOMPARE(received.text(), chunks);
        QCOMPARE(received.errors.size(), 1);
        QCOMPARE(received.errors.first().description(), transportPrefix + "The request timed out.");
    }

    // "Stop generating" while a provider is still sending its response head: the connection is closed at
    // once and nothing is reported; a head without end fails the answer with the reason.
    void stopEndsARequestWhoseHeadNeverEnds()
    {
        // This server keeps sending part of a head that never ends; the test waits until some
        // bytes have gone out.
        HostileHttpServer trickling(HostileHttpServer::Mode::Trickle);
        OpenAIService service;
        service.configure({QStringLiteral("sk-test"), trickling.url().toString(), std::nullopt});
        Received stopped;
        const auto stream = record(service.startStreamingChat(hello), stopped);
        QTRY_VERIFY(trickling.sent() > 0);
        // Aborting must close the connection even though no head has been parsed yet.
        stream->abort();
        QTRY_VERIFY(trickling.closed());

        // The second server sends header lines without end, which must trip the 64 KiB limit on
        // response headers.
        HostileHttpServer endless(HostileHttpServer::Mode::LongHeaderLines);
        service.configure({QStringLiteral("sk-test"), endless.url().toString(), std::nullopt});
        Received failed;
        const auto second = record(service.startStreamingChat(hello), failed);
        QTRY_VERIFY(failed.done());
        QCOMPARE(failed.errors.size(), 1);
        QCOMPARE(failed.errors.first().description(),
                 transportPrefix + "The server sent more than 64 KiB of response headers.");
        QTRY_VERIFY(endless.closed());
        // The aborted stream reported nothing, even after the second request failed.
        QVERIFY(!stopped.done());
    }

    void abortIsSilent()
    {
        FakeProvider provider;
        Answer answer;
        answer.head(200).write(FakeProvider::chunkLine(QStringLiteral("A")) + "\n");
        for (int i = 0; i < 5; ++i)
            answer.delay(10).write(FakeProvider::chunkLine(QStringLiteral("more")) + "\n");
        provider.enqueue(answer.end());
        QSignalSpy closed(&provider, &FakeProvider::connectionClosed);
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        // Aborts from inside the first chunk's handler, so none of the five later chunks may be
        // delivered.
        connect(stream.get(), &ChatStream::chunk, stream.get(), [&stream] { stream->abort(); });
        QTRY_COMPARE(received.chunks.size(), 1);
        // isDone is already true right after abort.
        QVERIFY(stream->isDone());
        QTRY_COMPARE(closed.size(), 1); // the abort closed the connection
        QTest::qWait(100);                // let anything still on its way arrive
        // Still one chunk and neither finished nor failed, even after the wait.
        QCOMPARE(received.chunks.size(), 1);
        QVERIFY(!received.done());
    }

    // Rebuilding the client leaves a running answer alone.
    void runningStreamKeepsItsClient()
    {
        FakeProvider provider;
        provider.enqueue(Answer()
                             .head(200)
                             .write(FakeProvider::chunkLine(QStringLiteral("one ")) + "\n")
                             .delay(100)
                             .write(FakeProvider::chunkLine(QStringLiteral("two")) + "\n")
                             .end());
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_COMPARE(received.chunks.size(), 1);
        // Replaces and then clears the configuration after the first chunk, while the second is
        // still 100 ms away.
        service.makeService(QStringLiteral("other"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("m"));
        service.configure(ActiveConfiguration());
        QVERIFY(!service.isConfigured());
        QTRY_VERIFY(received.done());
        // Both chunks arrive and the stream finishes normally, so the old client served the whole
        // answer.
        QCOMPARE(received.text(), QStringLiteral("one two"));
        QCOMPARE(received.finished, 1);
    }

    // A large body arriving at once is handled in slices, in order, to the end.
    void manyChunksArriveInOrder()
    {
        QByteArray body;
        QString expected;
        // 5000 numbered pieces, each followed by a blank line, all sent in a single write.
        for (int i = 0; i < 5000; ++i) {
            const QString piece = QString::number(i) + QLatin1Char(',');
            body += FakeProvider::chunkLine(piece) + "\n\n";
            expected += piece;
        }
        FakeProvider provider;
        provider.enqueue(Answer().head(200).write(body).end());
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        // A wider limit for a body of thousands of events.
        QTRY_VERIFY_WITH_TIMEOUT(received.done(), 30000);
        QCOMPARE(received.finished, 1);
        QCOMPARE(received.chunks.size(), 5000);
        // The joined text checks order as well as count: 0,1,2, up to 4999, each with a comma.
        QCOMPARE(received.text(), expected);
    }

    // A broken or hostile server must not make the client grow its buffers without end.
    void endlessAnswersEndWithAnError()
    {
        FakeProvider provider;
        const QByteArray mebibyte(1024 * 1024, 'x');
        // The first answer opens a content string and never closes it, so the whole 40 MiB form a
        // single line.
        Answer endlessLine = Answer().head(200).write("data: {\"choices\":[{\"delta\":{\"content\":\"");
        // The second answer is a 40 MiB JSON body, for sendChat.
        Answer hugeBody = Answer().head(200, {{"Content-Type", "application/json"}});
        for (int i = 0; i < 40; ++i) {
            endlessLine.write(mebibyte);
            hugeBody.write(mebibyte);
        }
        provider.enqueue(endlessLine.end());
        provider.enqueue(hugeBody.end());
        OpenAIService service;
        service.configure(configurationFor(provider));

        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY_WITH_TIMEOUT(received.done(), 30000);
        QCOMPARE(received.finished, 0);
        QCOMPARE(received.errors.size(), 1);
        // The 8 MiB line limit stops the stream long before all 40 MiB have been sent.
        QCOMPARE(received.errors.first().description(),
                 QStringLiteral("The provider sent a line longer than 8 MiB; the answer was stopped."));

        std::unique_ptr<ChatCompletionReply> reply(service.sendChat(hello));
        // failed is declared on ChatExchange, the reply's base.
        QSignalSpy failed(reply.get(), &ChatExchange::failed);
        QSignalSpy finished(reply.get(), &ChatCompletionReply::finished);
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() + finished.size() > 0, 30000);
        QCOMPARE(finished.size(), 0);
        // Above the 32 MiB body limit, the completion is not read at all.
        QCOMPARE(failed.first().first().value<OpenAIServiceError>().description(),
                 QStringLiteral("The provider's answer is larger than 32 MiB; it was not read."));
    }

    // A base URL may carry a key in its query or user info: no log line shows more than host and port.
    void logLinesNeverCarryTheURLsDetails()
    {
        // Static because the handler is a captureless lambda turned into a function pointer, and
        // it can reach only a static.
        static QStringList lines;
        lines.clear();
        // Enables all of the service's logging categories, so that debug lines are produced and
        // checked too.
        QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.*=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines.append(message); });

        FakeProvider provider;
        // Two streams use three answers: the first is refused, and the second is redirected to a
        // target with a token in its query, then streamed.
        provider.enqueue(Answer::body(401, R"({"error":{"message":"no"}})"));
        provider.enqueue(Answer::redirect(307, provider.url(QStringLiteral("/v2/chat/completions?token=CANARY3"))));
        provider.enqueue(Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi"))}));
        // Markers sit in the path, query and user info of the base URL, in the key and in the
        // redirect target's query.
        QUrl base = provider.url(QStringLiteral("/CANARY1/v1"));
        base.setQuery(QStringLiteral("key=CANARY2"));
        base.setUserInfo(QStringLiteral("user:CANARY4"));
        OpenAIService service;
        service.configure({QStringLiteral("sk-CANARY5"), base.toString(), std::nullopt});
        for (int i = 0; i < 2; ++i) {
            Received received;
            const auto stream = record(service.startStreamingChat(hello), received);
            QTRY_VERIFY(received.done());
        }
        // A server that is gone: the transport failure's text is shown to the user.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // A closed port with a key in the query, so the transport failure text shown to the user
        // is checked too.
        QUrl gone = QUrl(QStringLiteral("http://127.0.0.1/v1?key=CANARY6"));
        gone.setPort(closed.serverPort());
        closed.close();
        service.configure({QStringLiteral("sk-CANARY5"), gone.toString(), std::nullopt});
        Received received;
        const auto stream = record(service.startStreamingChat(hello), received);
        QTRY_VERIFY(received.done());
        // Restores the previous handler and filter rules before any check, so a failing check does
        // not leave logging redirected.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        QCOMPARE(received.errors.size(), 1);
        QVERIFY(!received.errors.first().description().contains(QStringLiteral("CANARY")));
        // Guards against passing with no log lines at all.
        QVERIFY(!lines.isEmpty());
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains(QStringLiteral("CANARY")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(OpenAIServiceTest)
#include "tst_OpenAIService.moc"
