#include "platform/HttpClient.h"

#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "support/FakeProvider.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using Answer = FakeProvider::Answer;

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
