#include "platform/HttpClient.h"

#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "support/FakeProvider.h"
#include "support/HostileHttpServer.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using Answer = FakeProvider::Answer;
using Mode = HostileHttpServer::Mode;

namespace {

HttpRequest get(const QUrl &url, HttpRequest::RedirectPolicy policy = HttpRequest::RedirectPolicy::Manual)
{
    HttpRequest request;
    request.url = url;
    request.redirectPolicy = policy;
    return request;
}

// Counts the lines saying the network module was opened, from any thread.
std::atomic<int> moduleOpenings{0};
QtMessageHandler previousHandler = nullptr;

void countModuleOpenings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("network module opened:")))
        ++moduleOpenings;
    previousHandler(type, context, message);
}

}

class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without the module every request still ends, once, on a later turn of the event loop, and says why;
    // the warning comes once, however many clients and requests try.
    void aMissingModuleFailsEveryRequestWithItsReason()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("kivo-network.so"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Kivo's network module could not be loaded: ")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("network module")));

        HttpClient client(path);
        HttpClient another(path);
        QList<HttpReply *> replies{client.send(get(QUrl(QStringLiteral("http://127.0.0.1:9/a")))),
                                   client.send(get(QUrl(QStringLiteral("http://127.0.0.1:9/b")))),
                                   another.send(get(QUrl(QStringLiteral("http://127.0.0.1:9/c"))))};
        QList<std::shared_ptr<QSignalSpy>> finished;
        for (HttpReply *reply : replies)
            finished.append(std::make_shared<QSignalSpy>(reply, &HttpReply::finished));
        QCOMPARE(finished[0]->count(), 0);

        // Aborted before its failure arrives: it finishes then, and not again.
        replies[1]->abort();
        QCOMPARE(finished[1]->count(), 1);

        QTRY_COMPARE(finished[0]->count(), 1);
        QTRY_COMPARE(finished[2]->count(), 1);
        QTest::qWait(50);
        for (int i = 0; i < replies.size(); ++i) {
            HttpReply *reply = replies[i];
            QCOMPARE(finished[i]->count(), 1);
            QCOMPARE(reply->error(), HttpError::Other);
            QVERIFY2(reply->errorString().startsWith(QLatin1String("Kivo's network module could not be loaded: ")),
                     qPrintable(reply->errorString()));
            QVERIFY(reply->errorString().contains(path));
            QCOMPARE(reply->statusCode(), 0);
            QVERIFY(!reply->isOpen());
            QCOMPARE(reply->readAll(), QByteArray());
            delete reply;
        }
    }

    // Preloading on pool threads races the first request: the module is opened once and the request goes
    // through. A copy of the module stands for a path no one has opened yet in this process.
    void theModuleIsOpenedOnceWhenThreadsAskAtOnce()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("kivo-network.so"));
        QVERIFY(QFile::copy(HttpClient::defaultModulePath(), path));
        QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.HttpClient.debug=true"));
        previousHandler = qInstallMessageHandler(countModuleOpenings);

        FakeProvider provider;
        provider.enqueue(Answer::body(200, "{\"ok\":true}"));
        for (int i = 0; i < 4; ++i)
            HttpClient::preload(path);
        HttpClient client(path);
        std::unique_ptr<HttpReply> reply(client.send(get(provider.url(QStringLiteral("/feed")))));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QVERIFY(finished.wait(10000));
        QThreadPool::globalInstance()->waitForDone();
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules({});

        QCOMPARE(moduleOpenings.load(), 1);
        QCOMPARE(reply->error(), HttpError::None);
        QCOMPARE(reply->statusCode(), 200);
        QCOMPARE(reply->readAll(), QByteArray("{\"ok\":true}"));
        QCOMPARE(finished.count(), 1);
    }

    // The updater's client goes with it, before the replies it owns: they end quietly, and nothing of
    // the transfer is touched after it is gone.
    void repliesOutlivingTheirClientEndQuietly()
    {
        FakeProvider provider;
        provider.enqueue(Answer().head(200).write("part").hold());
        auto client = std::make_unique<HttpClient>();
        std::unique_ptr<HttpReply> reply(client->send(get(provider.url(QStringLiteral("/feed")))));
        QSignalSpy readyRead(reply.get(), &HttpReply::readyRead);
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QVERIFY(readyRead.wait(10000));
        client.reset();
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!reply->isOpen());
        QCOMPARE(reply->statusCode(), 0);
        reply->abort();
        reply.reset();
        provider.resumeHeld();
        QTest::qWait(50);
    }

    // A server whose response head never ends: the request ends with the reason once the head passes its
    // limits of size or lines, or its time, and the connection is closed; a head followed by no body
    // times out. Nothing grows without end meanwhile.
    void responsesThatNeverGetToTheirBodyEnd_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<HttpError>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("endless long header lines") << Mode::LongHeaderLines << 60000 << HttpError::Other
                                                   << "The server sent more than 64 KiB of response headers.";
        QTest::newRow("endless short header lines") << Mode::ShortHeaderLines << 60000 << HttpError::Other
                                                    << "The server sent more than 100 response header lines.";
        // A byte every 20 ms: never a pause as long as the timeout, yet the head is not done in time.
        QTest::newRow("a head that trickles") << Mode::Trickle << 600 << HttpError::Timeout
                                              << "The request timed out.";
        QTest::newRow("no body byte after the head") << Mode::HeadOnly << 300 << HttpError::Timeout
                                                     << "The request timed out.";
    }
    void responsesThatNeverGetToTheirBodyEnd()
    {
        QFETCH(Mode, mode);
        QFETCH(int, timeout);
        QFETCH(HttpError, error);
        QFETCH(QString, reason);
        HostileHttpServer server(mode);
        HttpClient client;
        HttpRequest request = get(server.url());
        request.transferTimeout = std::chrono::milliseconds(timeout);
        std::unique_ptr<HttpReply> reply(client.send(request));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QSignalSpy readyRead(reply.get(), &HttpReply::readyRead);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->error(), error);
        QCOMPARE(reply->errorString(), reason);
        QCOMPARE(readyRead.count(), 0);
        QCOMPARE(reply->readAll(), QByteArray());
        QTRY_VERIFY(server.closed());
        // What the server got out before the close: the client stopped reading long before.
        QVERIFY2(server.sent() < 64 * 1024 * 1024, QByteArray::number(server.sent()));
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // An abort while the head is still coming ends the request at once and closes the connection.
    void anAbortDuringTheHeadClosesTheConnection_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("trickling head") << Mode::Trickle;
        QTest::newRow("head without a body") << Mode::HeadOnly;
    }
    void anAbortDuringTheHeadClosesTheConnection()
    {
        QFETCH(Mode, mode);
        HostileHttpServer server(mode);
        HttpClient client;
        HttpRequest request = get(server.url());
        request.transferTimeout = std::chrono::milliseconds(60000);
        std::unique_ptr<HttpReply> reply(client.send(request));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QTRY_VERIFY(server.connected() && (mode != Mode::Trickle || server.sent() > 0));
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        reply->abort();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!reply->isOpen());
        QTRY_VERIFY(server.closed());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // The chat client follows redirects by hand; the update feed lets the module follow them.
    void redirectsFollowThePolicy_data()
    {
        QTest::addColumn<HttpRequest::RedirectPolicy>("policy");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("requests");
        QTest::newRow("manual") << HttpRequest::RedirectPolicy::Manual << 302 << QByteArray() << QByteArray("/moved")
                                << 1;
        QTest::newRow("no less safe") << HttpRequest::RedirectPolicy::NoLessSafe << 200 << QByteArray("here")
                                      << QByteArray() << 2;
    }

    void redirectsFollowThePolicy()
    {
        QFETCH(HttpRequest::RedirectPolicy, policy);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        QFETCH(int, requests);
        FakeProvider provider;
        provider.enqueue(Answer::redirect(302, provider.url(QStringLiteral("/moved"))));
        provider.enqueue(Answer::body(200, "here", "text/plain"));
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(get(provider.url(QStringLiteral("/feed")), policy)));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->statusCode(), status);
        QCOMPARE(reply->readAll(), body);
        QVERIFY(QUrl::fromEncoded(reply->rawHeader("Location")).path().endsWith(QString::fromLatin1(location)));
        QCOMPARE(provider.requests().size(), requests);
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_HttpClient.moc"
