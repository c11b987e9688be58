#include "platform/HttpClient.h"

#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "platform/PendingHttpReply.h"
#include "support/FakeProvider.h"
#include "support/HostileHttpServer.h"
#include "support/RawHttpServer.h"
#include "support/StalledNameLookup.h"
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QScopeGuard>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <dlfcn.h>
#include <memory>

using Answer = FakeProvider::Answer;
using Framing = FakeProvider::Answer::Framing;
using Mode = HostileHttpServer::Mode;
using RawAnswer = RawHttpServer::Answer;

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

// How a test reaches a hostile server: plain HTTP, HTTPS to the server's TLS side, or HTTPS to a server
// that never answers the TLS handshake.
enum class Transport { Http, Https, HttpsUnanswered };

// Who vouches for a test server's certificate.
enum class Issuer { TestAuthority, Itself, UntrustedAuthority };

// The host name a TLS ClientHello asks for in its server_name extension; null when it names none.
QByteArray serverNameIn(const QByteArray &hello)
{
    qsizetype pos = 0;
    bool whole = true;
    const auto number = [&](int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i) {
            whole = whole && pos < hello.size();
            value = value << 8 | (whole ? quint8(hello.at(pos++)) : 0);
        }
        return qsizetype(value);
    };
    const auto skip = [&](qsizetype bytes) { pos += bytes; };
    // A handshake record (type, version, length) holding a ClientHello (type, length, version, random).
    if (number(1) != 22)
        return {};
    skip(4);
    if (number(1) != 1)
        return {};
    skip(3 + 2 + 32);
    skip(number(1)); // session id
    skip(number(2)); // cipher suites
    skip(number(1)); // compression methods
    const qsizetype extensionsEnd = number(2) + pos;
    while (whole && pos < extensionsEnd) {
        const qsizetype type = number(2);
        const qsizetype length = number(2);
        if (type != 0) {
            skip(length);
            continue;
        }
        skip(2); // the length of the list of names
        if (number(1) != 0) // not a host name
            return {};
        const qsizetype nameLength = number(2);
        return whole && pos + nameLength <= hello.size() ? hello.mid(pos, nameLength) : QByteArray();
    }
    return {};
}

// The whole first TLS record has arrived.
bool wholeRecord(const QByteArray &bytes)
{
    return bytes.size() >= 5 && bytes.size() >= 5 + (quint8(bytes.at(3)) << 8 | quint8(bytes.at(4)));
}

const QString malformed = QStringLiteral("The server's answer is not valid HTTP.");

// Keeps every thread of the global pool busy until released, so that an opening of the network module
// asked meanwhile waits its turn: a test holds the module "being opened" as long as it likes.
class PoolHold {
public:
    PoolHold()
    {
        m_threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_release.acquire(); });
    }
    ~PoolHold() { release(); }
    void release()
    {
        m_release.release(m_threads);
        m_threads = 0;
    }

private:
    QSemaphore m_release;
    int m_threads = 0;
};

// A finished reply's outcome, as the caller sees it.
struct Outcome {
    int status = 0;
    QByteArray body;
    QString error;
};

Outcome await(HttpReply *reply)
{
    Outcome outcome;
    QObject::connect(reply, &HttpReply::readyRead, reply, [&outcome, reply] { outcome.body += reply->readAll(); });
    QSignalSpy finished(reply, &HttpReply::finished);
    if (!finished.wait(20000))
        outcome.error = QStringLiteral("(no end)");
    else if (reply->error() != HttpError::None)
        outcome.error = reply->errorString();
    outcome.body += reply->readAll();
    outcome.status = reply->statusCode();
    return outcome;
}

// Distinct bytes in every position, so that a piece lost, doubled or out of place shows.
QByteArray piece(int index, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (index * 7 + i) % 26);
    return bytes;
}

// Speaks just enough HTTP/2 (over TLS, as curl asks for it) to begin an answer and break it off: every
// request gets a 200 event-stream head and one data frame; resetStreams() then resets the streams begun.
class ResettingHttp2Server : public QObject {
public:
    static constexpr char dataLine[] = "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n";

    explicit ResettingHttp2Server(QSslConfiguration tls)
    {
        tls.setAllowedNextProtocols({QByteArrayLiteral("h2")});
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_protocols.append(qobject_cast<QSslSocket *>(socket)->sslConfiguration().nextNegotiatedProtocol());
                socket->setParent(this);
                // The server's SETTINGS come first.
                socket->write(frame(0x4, 0, 0, {}));
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
                take(socket);
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen: %s", qPrintable(m_server.errorString()));
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/v1/chat/completions").arg(m_server.serverPort()));
    }
    // The protocol each connection agreed on in its TLS handshake.
    QList<QByteArray> protocols() const { return m_protocols; }

    // RST_STREAM with INTERNAL_ERROR for every stream begun.
    void resetStreams()
    {
        for (const auto &[socket, stream] : std::as_const(m_begun))
            socket->write(frame(0x3, 0, stream, QByteArray("\0\0\0\x02", 4)));
        m_begun.clear();
    }

private:
    static QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray &payload)
    {
        QByteArray bytes;
        const auto size = quint32(payload.size());
        bytes.append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        bytes.append(char(type)).append(char(flags));
        bytes.append(char(stream >> 24 & 0x7f)).append(char(stream >> 16));
        bytes.append(char(stream >> 8)).append(char(stream));
        return bytes + payload;
    }

    void take(QTcpSocket *socket)
    {
        QByteArray &in = m_received[socket];
        in += socket->readAll();
        static const QByteArray preface("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
        if (in.startsWith(preface))
            in.remove(0, preface.size());
        while (in.size() >= 9) {
            const qsizetype size = quint8(in.at(0)) << 16 | quint8(in.at(1)) << 8 | quint8(in.at(2));
            if (in.size() < 9 + size)
                return;
            const quint8 type = quint8(in.at(3));
            const quint8 flags = quint8(in.at(4));
            const quint32 stream = quint32(quint8(in.at(5)) & 0x7f) << 24 | quint8(in.at(6)) << 16
                | quint8(in.at(7)) << 8 | quint8(in.at(8));
            in.remove(0, 9 + size);
            if (type == 0x4 && !(flags & 0x1)) {
                socket->write(frame(0x4, 0x1, 0, {}));
            } else if (type == 0x1) {
                // ":status: 200" (static table), then content-type (static name, literal value).
                const QByteArray head = QByteArray("\x88\x0f\x10\x11", 4) + "text/event-stream";
                socket->write(frame(0x1, 0x4, stream, head));
                socket->write(frame(0x0, 0, stream, dataLine));
                m_begun.append({socket, stream});
            }
        }
    }

    QSslServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
    QList<std::pair<QTcpSocket *, quint32>> m_begun;
    QList<QByteArray> m_protocols;
};

}

class HttpClientTest : public QObject {
    Q_OBJECT
private:
    // The test servers' certificates come from an authority made for this run, which only this
    // process trusts; no product code is told about it.
    std::unique_ptr<TestCertificateAuthority> m_authority;
    QSslConfiguration m_trustedServer; // for localhost, 127.0.0.1 and ::1

    std::unique_ptr<HostileHttpServer> hostileServer(Mode mode, Transport transport) const
    {
        if (transport == Transport::Https)
            return std::make_unique<HostileHttpServer>(mode, m_trustedServer);
        return std::make_unique<HostileHttpServer>(mode);
    }

    static QUrl urlOf(const HostileHttpServer &server, Transport transport)
    {
        QUrl url = server.url();
        if (transport == Transport::HttpsUnanswered)
            url.setScheme(QStringLiteral("https"));
        return url;
    }

    QSslConfiguration serverConfiguration(Issuer issuer, const QStringList &names) const
    {
        switch (issuer) {
        case Issuer::TestAuthority:
            return m_authority->issue(names);
        case Issuer::Itself:
            return m_authority->selfSigned(names);
        case Issuer::UntrustedAuthority:
            return TestCertificateAuthority().issue(names);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_authority = std::make_unique<TestCertificateAuthority>();
        m_authority->trustInThisProcess();
        m_trustedServer = m_authority->issue(
            {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")});
    }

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

        // Aborted before its failure arrives: it finishes then, and not again (the reason it gives depends on
        // whether the opening had ended by then, and is not asked).
        replies[1]->abort();
        QCOMPARE(finished[1]->count(), 1);

        QTRY_COMPARE(finished[0]->count(), 1);
        QTRY_COMPARE(finished[2]->count(), 1);
        QTest::qWait(50);
        for (int i = 0; i < replies.size(); ++i) {
            HttpReply *reply = replies[i];
            QCOMPARE(finished[i]->count(), 1);
            QCOMPARE(reply->error(), HttpError::Other);
            if (i != 1) {
                QVERIFY2(reply->errorString().startsWith(QLatin1String("Kivo's network module could not be loaded: ")),
                         qPrintable(reply->errorString()));
                QVERIFY(reply->errorString().contains(path));
            }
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

    // A request made while the module is being opened does not wait for it: the reply comes at once and
    // the request goes once the module is open, all of the answer passed on. Those ended meanwhile (aborted,
    // closed, deleted, or whose client went) send nothing: an abort finishes once, at once; a close says
    // nothing. Once the module is open, requests go to it directly.
    void requestsMadeWhileTheModuleOpensGoOnceItIsOpen()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("kivo-network.so"));
        QVERIFY(QFile::copy(HttpClient::defaultModulePath(), path));
        FakeProvider provider;
        provider.setDefaultAnswer(Answer::body(200, "{\"ok\":true}"));
        PoolHold hold;
        HttpClient client(path);
        auto goneClient = std::make_unique<HttpClient>(path);
        HttpRequest post = get(provider.url(QStringLiteral("/sent")));
        post.method = HttpRequest::Method::Post;
        post.body = "{\"q\":1}";
        std::unique_ptr<HttpReply> sent(client.send(post));
        std::unique_ptr<HttpReply> aborted(client.send(get(provider.url(QStringLiteral("/aborted")))));
        std::unique_ptr<HttpReply> closed(client.send(get(provider.url(QStringLiteral("/closed")))));
        std::unique_ptr<HttpReply> deleted(client.send(get(provider.url(QStringLiteral("/deleted")))));
        std::unique_ptr<HttpReply> orphaned(goneClient->send(get(provider.url(QStringLiteral("/orphaned")))));
        QSignalSpy sentReadyRead(sent.get(), &HttpReply::readyRead);
        QSignalSpy sentProgress(sent.get(), &HttpReply::downloadProgress);
        QSignalSpy abortedFinished(aborted.get(), &HttpReply::finished);
        QSignalSpy closedFinished(closed.get(), &HttpReply::finished);
        QSignalSpy orphanedFinished(orphaned.get(), &HttpReply::finished);
        QVERIFY(sent->isOpen());
        QCOMPARE(sent->statusCode(), 0);
        QCOMPARE(sent->error(), HttpError::None);

        aborted->abort();
        QCOMPARE(abortedFinished.count(), 1);
        aborted->abort();
        QCOMPARE(abortedFinished.count(), 1);
        QCOMPARE(aborted->error(), HttpError::Other);
        QVERIFY(!aborted->isOpen());
        closed->close();
        QVERIFY(!closed->isOpen());
        deleted.reset();
        goneClient.reset();
        QVERIFY(!orphaned->isOpen());
        QTest::qWait(50);
        QCOMPARE(provider.requests().size(), 0);

        hold.release();
        const Outcome outcome = await(sent.get());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.status, 200);
        QCOMPARE(outcome.body, QByteArray("{\"ok\":true}"));
        QCOMPARE(sent->rawHeader("content-type"), QByteArray("application/json"));
        QVERIFY(!sentReadyRead.isEmpty());
        QVERIFY(!sentProgress.isEmpty());
        QTest::qWait(100);
        QCOMPARE(abortedFinished.count(), 1);
        QCOMPARE(closedFinished.count(), 0);
        QCOMPARE(orphanedFinished.count(), 0);
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(provider.requests().constFirst().path, QByteArray("/sent"));
        QCOMPARE(provider.requests().constFirst().body, QByteArray("{\"q\":1}"));

        std::unique_ptr<HttpReply> direct(client.send(get(provider.url(QStringLiteral("/direct")))));
        QVERIFY(!qobject_cast<PendingHttpReply *>(direct.get()));
        QCOMPARE(await(direct.get()).status, 200);
    }

    // A module that fails to open fails the requests made while it was being opened, each once and on a
    // later turn, with the reason; one aborted meanwhile finishes once, at the abort.
    void aModuleThatFailsToOpenFailsTheRequestsWaitingForIt_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a library") << QByteArray("not a shared object\n");
    }
    void aModuleThatFailsToOpenFailsTheRequestsWaitingForIt()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("kivo-network.so"));
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Kivo's network module could not be loaded: ")));
        PoolHold hold;
        HttpClient client(path);
        std::unique_ptr<HttpReply> waiting(client.send(get(QUrl(QStringLiteral("http://127.0.0.1:9/a")))));
        std::unique_ptr<HttpReply> aborted(client.send(get(QUrl(QStringLiteral("http://127.0.0.1:9/b")))));
        QSignalSpy waitingFinished(waiting.get(), &HttpReply::finished);
        QSignalSpy abortedFinished(aborted.get(), &HttpReply::finished);
        aborted->abort();
        QCOMPARE(abortedFinished.count(), 1);
        hold.release();
        QVERIFY(waitingFinished.wait(10000));
        QTest::qWait(50);
        QCOMPARE(waitingFinished.count(), 1);
        QCOMPARE(abortedFinished.count(), 1);
        QCOMPARE(waiting->error(), HttpError::Other);
        QVERIFY2(waiting->errorString().startsWith(QLatin1String("Kivo's network module could not be loaded: ")),
                 qPrintable(waiting->errorString()));
        QVERIFY2(waiting->errorString().contains(path), qPrintable(waiting->errorString()));
        QCOMPARE(waiting->statusCode(), 0);
        QVERIFY(!waiting->isOpen());
        QCOMPARE(aborted->errorString(), QStringLiteral("Operation canceled"));
    }

    // The first request of a module waits for the TLS backend to be readied on a worker before it
    // connects. One aborted or closed meanwhile ends then, once, and never reaches the server; one
    // sent with it goes through. A copy of the module stands for a module that has sent nothing yet.
    void aRequestEndedBeforeItConnectsNeverReachesTheServer_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("aborted") << false;
        QTest::newRow("closed") << true;
    }

    void aRequestEndedBeforeItConnectsNeverReachesTheServer()
    {
        QFETCH(bool, close);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("kivo-network.so"));
        QVERIFY(QFile::copy(HttpClient::defaultModulePath(), path));
        HttpClient::preload(path);
        QThreadPool::globalInstance()->waitForDone();
        FakeProvider provider;
        provider.setDefaultAnswer(Answer::body(200, "{\"ok\":true}"));
        HttpClient client(path);
        std::unique_ptr<HttpReply> ended(client.send(get(provider.url(QStringLiteral("/ended")))));
        std::unique_ptr<HttpReply> sent(client.send(get(provider.url(QStringLiteral("/sent")))));
        QSignalSpy endedFinished(ended.get(), &HttpReply::finished);
        QSignalSpy sentFinished(sent.get(), &HttpReply::finished);
        if (close)
            ended->close();
        else
            ended->abort();
        QCOMPARE(endedFinished.count(), close ? 0 : 1);
        QVERIFY(sentFinished.wait(10000));
        QTest::qWait(100);
        QCOMPARE(endedFinished.count(), close ? 0 : 1);
        QCOMPARE(sentFinished.count(), 1);
        QCOMPARE(sent->statusCode(), 200);
        QCOMPARE(sent->readAll(), QByteArray("{\"ok\":true}"));
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(provider.requests().constFirst().path, QByteArray("/sent"));
    }

    // The list of libraries beside the module only speeds its opening: one whose lines are paths (absolute or
    // climbing out of the folder), blank, or sonames no library has, or that is empty, still lets the module
    // open and the request go, with no warning; a library named by path is never loaded.
    void aListOfLibrariesWithBadLinesStillOpensTheModule_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("bad lines") << QByteArray("%ELSEWHERE%\n../%FOLDER%/elsewhere.so\n\n  \nlibkivo-no-such-library.so.1\n"
                                                 "elsewhere.so\nlibcurl.so.4 extra\n");
        QTest::newRow("empty") << QByteArray();
    }

    void aListOfLibrariesWithBadLinesStillOpensTheModule()
    {
        QFETCH(QByteArray, list);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("kivo-network.so"));
        const QString elsewhere = directory.filePath(QStringLiteral("elsewhere.so"));
        QVERIFY(QFile::copy(HttpClient::defaultModulePath(), path));
        QVERIFY(QFile::copy(HttpClient::defaultModulePath(), elsewhere));
        QFile listFile(directory.filePath(QStringLiteral("kivo-network.deps")));
        QVERIFY(listFile.open(QIODevice::WriteOnly));
        listFile.write(list.replace("%ELSEWHERE%", elsewhere.toLocal8Bit())
                           .replace("%FOLDER%", QFileInfo(directory.path()).fileName().toLocal8Bit()));
        listFile.close();
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

        FakeProvider provider;
        provider.enqueue(Answer::body(200, "{\"ok\":true}"));
        HttpClient client(path);
        std::unique_ptr<HttpReply> reply(client.send(get(provider.url(QStringLiteral("/feed")))));
        const Outcome outcome = await(reply.get());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.status, 200);
        QCOMPARE(outcome.body, QByteArray("{\"ok\":true}"));
        QVERIFY(!dlopen(elsewhere.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD));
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
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<HttpError>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("endless long header lines") << Mode::LongHeaderLines << Transport::Http << 60000
                                                   << HttpError::Other
                                                   << "The server sent more than 64 KiB of response headers.";
        QTest::newRow("endless short header lines") << Mode::ShortHeaderLines << Transport::Http << 60000
                                                    << HttpError::Other
                                                    << "The server sent more than 500 response header lines.";
        // A byte every 20 ms: never a pause as long as the timeout, yet the head is not done in time.
        QTest::newRow("a head that trickles") << Mode::Trickle << Transport::Http << 600 << HttpError::Timeout
                                              << "The request timed out.";
        QTest::newRow("no body byte after the head") << Mode::HeadOnly << Transport::Http << 300
                                                     << HttpError::Timeout << "The request timed out.";
        QTest::newRow("endless long header lines over TLS") << Mode::LongHeaderLines << Transport::Https << 60000
                                                            << HttpError::Other
                                                            << "The server sent more than 64 KiB of response headers.";
        QTest::newRow("a head that trickles over TLS") << Mode::Trickle << Transport::Https << 600
                                                       << HttpError::Timeout << "The request timed out.";
        QTest::newRow("a TLS handshake never answered") << Mode::Silent << Transport::HttpsUnanswered << 300
                                                        << HttpError::Timeout << "The request timed out.";
    }
    void responsesThatNeverGetToTheirBodyEnd()
    {
        QFETCH(Mode, mode);
        QFETCH(Transport, transport);
        QFETCH(int, timeout);
        QFETCH(HttpError, error);
        QFETCH(QString, reason);
        const std::unique_ptr<HostileHttpServer> hostile = hostileServer(mode, transport);
        HostileHttpServer &server = *hostile;
        HttpClient client;
        HttpRequest request = get(urlOf(server, transport));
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

    // An abort while the head is still coming, or while the TLS handshake waits for the server, ends the
    // request at once and closes the connection.
    void anAbortDuringTheHeadClosesTheConnection_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Transport>("transport");
        QTest::newRow("trickling head") << Mode::Trickle << Transport::Http;
        QTest::newRow("head without a body") << Mode::HeadOnly << Transport::Http;
        QTest::newRow("trickling head over TLS") << Mode::Trickle << Transport::Https;
        QTest::newRow("head without a body over TLS") << Mode::HeadOnly << Transport::Https;
        QTest::newRow("TLS handshake") << Mode::Silent << Transport::HttpsUnanswered;
    }
    void anAbortDuringTheHeadClosesTheConnection()
    {
        QFETCH(Mode, mode);
        QFETCH(Transport, transport);
        const std::unique_ptr<HostileHttpServer> hostile = hostileServer(mode, transport);
        HostileHttpServer &server = *hostile;
        HttpClient client;
        HttpRequest request = get(urlOf(server, transport));
        request.transferTimeout = std::chrono::milliseconds(60000);
        std::unique_ptr<HttpReply> reply(client.send(request));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        // The client's first handshake message is in, or the server's answer has begun.
        QTRY_VERIFY(server.connected() && (mode != Mode::Trickle || server.sent() > 0)
                    && (mode != Mode::Silent || wholeRecord(server.received())));
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        reply->abort();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!reply->isOpen());
        QTRY_VERIFY(server.closed());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // Manual hands a redirect back as it came (status and Location); SameOrigin, the chat's policy, follows it.
    void redirectsFollowThePolicy_data()
    {
        QTest::addColumn<HttpRequest::RedirectPolicy>("policy");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("requests");
        QTest::newRow("manual") << HttpRequest::RedirectPolicy::Manual << 302 << QByteArray() << QByteArray("/moved")
                                << 1;
        QTest::newRow("same origin") << HttpRequest::RedirectPolicy::SameOrigin << 200 << QByteArray("here")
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

    // An answer over TLS arrives whole and in order, whatever its framing, and its first pieces can be
    // read before the server sends the rest; a large one also through a small read buffer.
    void aStreamedHttpsAnswerArrivesWhole_data()
    {
        QTest::addColumn<Framing>("framing");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<qint64>("readBufferSize");
        QTest::newRow("chunked, small pieces") << Framing::Chunked << 40 << qint64(0);
        QTest::newRow("chunked, large pieces through a small buffer") << Framing::Chunked << 512 * 1024
                                                                      << qint64(16 * 1024);
        QTest::newRow("content length, large pieces through a small buffer")
            << Framing::ContentLength << 512 * 1024 << qint64(16 * 1024);
        QTest::newRow("ended by the close") << Framing::UntilClose << 40 << qint64(0);
        QTest::newRow("ended by the close, large pieces through a small buffer")
            << Framing::UntilClose << 512 * 1024 << qint64(16 * 1024);
    }
    void aStreamedHttpsAnswerArrivesWhole()
    {
        QFETCH(Framing, framing);
        QFETCH(int, pieceSize);
        QFETCH(qint64, readBufferSize);
        FakeProvider provider(m_trustedServer, QHostAddress(QHostAddress::LocalHost));
        const QList<QByteArray> pieces{piece(0, pieceSize), piece(1, pieceSize), piece(2, pieceSize),
                                       piece(3, pieceSize)};
        provider.enqueue(Answer()
                             .head(200, {{"Content-Type", "text/event-stream"}}, framing)
                             .write(pieces[0])
                             .write(pieces[1])
                             .hold()
                             .write(pieces[2])
                             .write(pieces[3])
                             .end());
        HttpClient client;
        HttpRequest request = get(provider.url(QStringLiteral("/v1/chat/completions")));
        request.readBufferSize = readBufferSize;
        QCOMPARE(request.url.scheme(), QStringLiteral("https"));
        std::unique_ptr<HttpReply> reply(client.send(request));
        QByteArray received;
        connect(reply.get(), &HttpReply::readyRead, this, [&] { received += reply->readAll(); });
        QSignalSpy finished(reply.get(), &HttpReply::finished);

        const QByteArray first = pieces[0] + pieces[1];
        QTRY_VERIFY2(received.size() >= first.size(), QByteArray::number(received.size()));
        QVERIFY(received == first);
        QCOMPARE(reply->statusCode(), 200);
        QCOMPARE(finished.count(), 0);

        provider.resumeHeld();
        QVERIFY(finished.wait(20000));
        received += reply->readAll();
        QCOMPARE(reply->error(), HttpError::None);
        QCOMPARE(received.size(), pieces.size() * qsizetype(pieceSize));
        QVERIFY(received == first + pieces[2] + pieces[3]);
        QCOMPARE(provider.requests().size(), 1);
    }

    // The server's certificate must be issued for the URL's host, by name or by address as the URL has
    // it, and by an authority the process trusts. Refused, the request ends saying why, with no status
    // and no body, and the server never gets the request (nor the key it would carry).
    void theCertificateMustProveTheUrlsHost_data()
    {
        QTest::addColumn<Issuer>("issuer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        const QString mismatch = QStringLiteral(
            "The secure connection to %1 failed: The host name did not match any of the valid hosts for this "
            "certificate.");
        const QString selfSigned =
            QStringLiteral("The secure connection to %1 failed: The certificate is self-signed, and untrusted.");
        QTest::newRow("a host name") << Issuer::TestAuthority << QStringList{"localhost"} << "localhost" << "";
        QTest::newRow("an IPv4 address") << Issuer::TestAuthority << QStringList{"127.0.0.1"} << "127.0.0.1" << "";
        QTest::newRow("an IPv6 address") << Issuer::TestAuthority << QStringList{"::1"} << "::1" << "";
        QTest::newRow("issued for another name")
            << Issuer::TestAuthority << QStringList{"other.example"} << "127.0.0.1" << mismatch.arg("127.0.0.1");
        QTest::newRow("issued for the name, reached by address")
            << Issuer::TestAuthority << QStringList{"localhost"} << "127.0.0.1" << mismatch.arg("127.0.0.1");
        QTest::newRow("issued for the address, reached by name")
            << Issuer::TestAuthority << QStringList{"127.0.0.1"} << "localhost" << mismatch.arg("localhost");
        QTest::newRow("issued for IPv4, reached by IPv6")
            << Issuer::TestAuthority << QStringList{"127.0.0.1"} << "::1" << mismatch.arg("::1");
        QTest::newRow("self-signed") << Issuer::Itself << QStringList{"localhost", "127.0.0.1"} << "127.0.0.1"
                                     << selfSigned.arg("127.0.0.1");
        QTest::newRow("self-signed for another name")
            << Issuer::Itself << QStringList{"other.example"} << "localhost" << selfSigned.arg("localhost");
        QTest::newRow("signed by an authority nobody trusts")
            << Issuer::UntrustedAuthority << QStringList{"localhost", "127.0.0.1"} << "127.0.0.1"
            << QStringLiteral("The secure connection to 127.0.0.1 failed: The certificate is not signed by an "
                              "authority this system trusts.");
    }
    void theCertificateMustProveTheUrlsHost()
    {
        QFETCH(Issuer, issuer);
        QFETCH(QStringList, names);
        QFETCH(QString, host);
        QFETCH(QString, reason);
        const bool ipv6 = host.contains(QLatin1Char(':'));
        FakeProvider provider(serverConfiguration(issuer, names),
                              QHostAddress(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost));
        provider.enqueue(Answer::body(200, "{\"data\":[]}"));
        QUrl url = provider.url(QStringLiteral("/v1/models"));
        url.setHost(host);
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(get(url)));
        QSignalSpy readyRead(reply.get(), &HttpReply::readyRead);
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QVERIFY(finished.wait(20000));
        if (reason.isEmpty()) {
            QCOMPARE(reply->error(), HttpError::None);
            QCOMPARE(reply->statusCode(), 200);
            QCOMPARE(reply->readAll(), QByteArray("{\"data\":[]}"));
            QCOMPARE(provider.requests().size(), 1);
            const QString authority = (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                + QLatin1Char(':') + QString::number(provider.port());
            QCOMPARE(provider.requests().first().header("Host"), authority.toLatin1());
            return;
        }
        QCOMPARE(reply->error(), HttpError::Other);
        QCOMPARE(reply->errorString(), reason);
        QCOMPARE(reply->statusCode(), 0);
        QCOMPARE(readyRead.count(), 0);
        QCOMPARE(reply->readAll(), QByteArray());
        QVERIFY(provider.requests().isEmpty());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // The name the client asks the server for (SNI) is the URL's host; an address is not a name.
    void theServerNameAskedForIsTheUrlsHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("serverName");
        QTest::newRow("a host name") << "localhost" << QByteArray("localhost");
        QTest::newRow("an address") << "127.0.0.1" << QByteArray();
    }
    void theServerNameAskedForIsTheUrlsHost()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, serverName);
        HostileHttpServer server(Mode::Silent);
        QUrl url = urlOf(server, Transport::HttpsUnanswered);
        url.setHost(host);
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(get(url)));
        QTRY_VERIFY(wholeRecord(server.received()));
        reply->abort();
        QCOMPARE(serverNameIn(server.received()), serverName);
    }

    // Followed redirects leave https only for https, and the new host's certificate is checked in turn.
    void redirectsFromHttpsKeepToVerifiedHttps_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<Issuer>("issuer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("to http") << false << Issuer::TestAuthority << "Refused a redirect from https to http.";
        QTest::newRow("to https with a trusted certificate") << true << Issuer::TestAuthority << "";
        QTest::newRow("to https with a self-signed certificate")
            << true << Issuer::Itself
            << "The secure connection to 127.0.0.1 failed: The certificate is self-signed, and untrusted.";
    }
    void redirectsFromHttpsKeepToVerifiedHttps()
    {
        QFETCH(bool, tls);
        QFETCH(Issuer, issuer);
        QFETCH(QString, reason);
        const std::unique_ptr<FakeProvider> target = tls
            ? std::make_unique<FakeProvider>(serverConfiguration(issuer, {QStringLiteral("127.0.0.1")}),
                                             QHostAddress(QHostAddress::LocalHost))
            : std::make_unique<FakeProvider>();
        target->enqueue(Answer::body(200, "here", "text/plain"));
        FakeProvider source(m_trustedServer, QHostAddress(QHostAddress::LocalHost));
        source.enqueue(Answer::redirect(302, target->url(QStringLiteral("/moved"))));
        HttpClient client;
        std::unique_ptr<HttpReply> reply(
            client.send(get(source.url(QStringLiteral("/feed")), HttpRequest::RedirectPolicy::HttpsOnly)));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(source.requests().size(), 1);
        if (reason.isEmpty()) {
            QCOMPARE(reply->error(), HttpError::None);
            QCOMPARE(reply->statusCode(), 200);
            QCOMPARE(reply->readAll(), QByteArray("here"));
            QCOMPARE(target->requests().size(), 1);
            return;
        }
        QCOMPARE(reply->error(), HttpError::Other);
        QCOMPARE(reply->errorString(), reason);
        QCOMPARE(reply->readAll(), QByteArray());
        QVERIFY(target->requests().isEmpty());
    }
    // What servers send on the wire, well-formed or not, and what the caller gets: the answer, or an
    // error that says what went wrong; never an empty answer passed off as a whole one.
    void rawServerBehaviours_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const auto row = [](const char *name, const QByteArray &bytes, bool close, int status, const QByteArray &body,
                            const QString &error) {
            QTest::newRow(name) << bytes << close << status << body << error;
        };
        row("interim 100 and 103 answers first",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
            false, 200, "ok", "");
        row("chunk extensions and trailers",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n1;x\r\n!\r\n"
            "0\r\nX-Checksum: 1\r\n\r\n",
            false, 200, "hello!", "");
        row("a body ended by the close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the close", true,
            200, "until the close", "");
        row("two Content-Length headers that disagree",
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", true, 0, "", malformed);
        row("a Content-Length list that disagrees", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello!", true,
            0, "", malformed);
        row("Transfer-Encoding with Content-Length: the chunks count",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
            true, 200, "hello", "");
        row("an obsolete folded header", "HTTP/1.1 200 OK\r\nX-Folded: first\r\n second\r\nContent-Length: 2\r\n\r\nok",
            false, 200, "ok", "");
        row("204 with nothing after it", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, "", "");
        row("304 with nothing after it", "HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\n\r\n", false, 304, "", "");
        row("a status that is not a number", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok", true, 0, "", malformed);
        row("not HTTP at all", "SSH-2.0-OpenSSH_9.2p1\r\n", true, 0, "", malformed);
        row("switching protocols unasked", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", true, 0,
            "", malformed);
        row("a broken chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", true,
            200, "", malformed);
        row("a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true, 200, "hello",
            "The connection closed before the whole answer arrived.");
        row("closed without an answer", "", true, 0, "", "The server closed the connection without answering.");
        const QByteArray gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\xaf\xca"
                                 "\x2c\x00\x00\x4a\x9b\xb1\x5c\x0b\x00\x00\x00",
                                 31);
        const QByteArray deflated("\x78\x9c\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x49\x4d\xcb\x49\x2c\x49\x05\x00\x26\xad"
                                  "\x05\x36",
                                  22);
        const QByteArray brotli("\x0b\x06\x80\x68\x65\x6c\x6c\x6f\x2c\x20\x62\x72\x6f\x74\x6c\x69\x03", 17);
        const auto encoded = [](const QByteArray &coding, const QByteArray &body) {
            return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        row("gzip content coding", encoded("gzip", gzipped), false, 200, "hello, gzip", "");
        row("deflate content coding", encoded("deflate", deflated), false, 200, "hello, deflate", "");
        row("br content coding", encoded("br", brotli), false, 200, "hello, brotli", "");
        row("a content coding Kivo cannot read", encoded("compress", "\x1f\x9d\x90"), false, 200, "",
            "The server compressed its answer in a way Kivo cannot read (compress).");
        row("a gzip body that is not gzip", encoded("gzip", "plain text"), false, 200, "",
            "The server's compressed answer could not be decoded.");
        row("a gzip body cut short", encoded("gzip", gzipped.left(20)), false, 200, "*",
            "The server's compressed answer was cut short.");
        row("gzip as transfer coding",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + gzipped, true, 0, "",
            "The server sent its answer in a transfer coding Kivo cannot read (gzip).");
        row("gzip and chunked as transfer codings",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1f\r\n" + gzipped + "\r\n0\r\n\r\n", true, 0,
            "", "The server sent its answer in a transfer coding Kivo cannot read (gzip).");
    }
    void rawServerBehaviours()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, close);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        RawHttpServer server;
        server.enqueue({bytes, close});
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(get(server.url(QStringLiteral("/v1/models")))));
        const Outcome outcome = await(reply.get());
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.status, status);
        // "*": whatever part of the body was decoded before the end.
        if (body != "*")
            QCOMPARE(outcome.body, body);
        if (QByteArray(QTest::currentDataTag()).contains("folded"))
            QCOMPARE(reply->rawHeader("X-Folded"), QByteArray("first second"));
    }

    // A body that decodes to far more than it weighs is decoded only as far as the reader's buffer
    // takes it: 64 MiB of zeros in 64 KiB of deflate never sit in memory at once.
    void aCompressedBodyIsDecodedOnlyAsFarAsItIsRead()
    {
        const QByteArray zeros(64 * 1024 * 1024, '\0');
        const QByteArray deflated = qCompress(zeros, 9).mid(4);
        RawHttpServer server;
        server.enqueue({"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
                            + QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated});
        HttpClient client;
        HttpRequest request = get(server.url());
        request.readBufferSize = 64 * 1024;
        std::unique_ptr<HttpReply> reply(client.send(request));
        QSignalSpy readyRead(reply.get(), &HttpReply::readyRead);
        QVERIFY(readyRead.wait(20000));
        QTest::qWait(200);
        QVERIFY2(reply->bytesAvailable() <= 80 * 1024, QByteArray::number(reply->bytesAvailable()));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        qint64 total = 0;
        bool onlyZeros = true;
        const auto take = [&] {
            const QByteArray piece = reply->readAll();
            onlyZeros = onlyZeros && piece.count('\0') == piece.size();
            total += piece.size();
        };
        connect(reply.get(), &HttpReply::readyRead, this, take);
        take();
        QVERIFY(finished.wait(60000));
        take();
        QCOMPARE(reply->error(), HttpError::None);
        QCOMPARE(total, qint64(zeros.size()));
        QVERIFY(onlyZeros);
    }

    // A name lookup that hangs (a name server that never answers) holds nothing up: Stop, letting go of
    // the request and its time-out all return while the lookup still waits, and the next request goes
    // through as usual.
    void aHangingNameLookupHoldsNothingUp_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("stop") << "stop";
        QTest::newRow("the request let go of") << "delete";
        QTest::newRow("the time-out") << "time-out";
    }
    void aHangingNameLookupHoldsNothingUp()
    {
        QFETCH(QString, end);
        // Nothing may be looked up outside this process.
        QVERIFY(StalledNameLookup::isInPlace());
        StalledNameLookup::hold();
        const auto release = qScopeGuard([] { StalledNameLookup::release(); });
        HttpClient client;
        HttpRequest request = get(QUrl(QStringLiteral("http://%1:8080/v1/models").arg(StalledNameLookup::host())));
        if (end == QLatin1String("time-out"))
            request.transferTimeout = std::chrono::milliseconds(300);
        std::unique_ptr<HttpReply> reply(client.send(request));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        QTRY_COMPARE_WITH_TIMEOUT(StalledNameLookup::waiting(), 1, 20000);
        if (end == QLatin1String("stop")) {
            reply->abort();
            QCOMPARE(finished.count(), 1);
        } else if (end == QLatin1String("delete")) {
            reply.reset();
        } else {
            QVERIFY(finished.wait(20000));
            QCOMPARE(reply->error(), HttpError::Timeout);
        }
        // Back here while the lookup still hangs: nothing waited for it.
        QCOMPARE(StalledNameLookup::waiting(), 1);

        RawHttpServer server;
        server.enqueue(RawHttpServer::ok("answered"));
        std::unique_ptr<HttpReply> next(client.send(get(server.url())));
        const Outcome outcome = await(next.get());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.body, QByteArray("answered"));
        QCOMPARE(StalledNameLookup::waiting(), 1);

        StalledNameLookup::release();
        QTRY_COMPARE_WITH_TIMEOUT(StalledNameLookup::waiting(), 0, 20000);
    }

    // An HTTP/2 stream reset in the middle of an answer reads as HTTP/1.1's connection closed mid-answer,
    // with what came before it delivered.
    void anHttp2StreamResetMidAnswerIsAClosedConnection()
    {
        ResettingHttp2Server server(m_trustedServer);
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(get(server.url())));
        QSignalSpy readyRead(reply.get(), &HttpReply::readyRead);
        QVERIFY(readyRead.wait(20000));
        QCOMPARE(server.protocols(), QList<QByteArray>{"h2"});
        QByteArray first = reply->readAll();
        server.resetStreams();
        Outcome outcome = await(reply.get());
        outcome.body.prepend(first);
        QCOMPARE(outcome.status, 200);
        QCOMPARE(outcome.body, QByteArray(ResettingHttp2Server::dataLine));
        QCOMPARE(outcome.error, QStringLiteral("The connection closed before the whole answer arrived."));
    }

    // Requests of one thread to one server share a kept connection, whichever client sends them; Stop in
    // the middle of an answer closes that connection, and the next request still goes through.
    void requestsInARowShareOneConnection()
    {
        RawHttpServer server(m_trustedServer);
        HttpClient first;
        HttpClient second;
        for (int i = 0; i < 3; ++i) {
            server.enqueue(RawHttpServer::ok("answer " + QByteArray::number(i)));
            HttpRequest request = get(server.url(QStringLiteral("/v1/chat/completions")));
            request.method = HttpRequest::Method::Post;
            request.body = "{\"n\":" + QByteArray::number(i) + '}';
            std::unique_ptr<HttpReply> reply((i == 2 ? second : first).send(request));
            const Outcome outcome = await(reply.get());
            QCOMPARE(outcome.error, QString());
            QCOMPARE(outcome.body, "answer " + QByteArray::number(i));
        }
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.connections(), 1);
        QCOMPARE(server.closedConnections(), 0);

        server.enqueue({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe first part", false, true});
        std::unique_ptr<HttpReply> stopped(first.send(get(server.url())));
        QSignalSpy readyRead(stopped.get(), &HttpReply::readyRead);
        QVERIFY(readyRead.wait(20000));
        QSignalSpy finished(stopped.get(), &HttpReply::finished);
        stopped->abort();
        QCOMPARE(finished.count(), 1);
        QTRY_COMPARE(server.closedConnections(), 1);

        server.enqueue(RawHttpServer::ok("after the stop"));
        std::unique_ptr<HttpReply> next(first.send(get(server.url())));
        const Outcome outcome = await(next.get());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.body, QByteArray("after the stop"));
        QCOMPARE(server.connections(), 2);
    }

    // The module follows redirects as the request's policy says, and refuses the rest with the reason.
    void redirectPolicies_data()
    {
        QTest::addColumn<HttpRequest::RedirectPolicy>("policy");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<int>("maxRedirects");
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("error");
        using Policy = HttpRequest::RedirectPolicy;
        QTest::newRow("same origin, within it") << Policy::SameOrigin << false << false << 10 << 2 << "";
        QTest::newRow("same origin, to another port") << Policy::SameOrigin << false << true << 10 << 1
                                                      << "Refused a redirect to another origin (127.0.0.1:%1 over http).";
        QTest::newRow("https only, to another https origin") << Policy::HttpsOnly << true << true << 10 << 1 << "";
        QTest::newRow("https only, to http") << Policy::HttpsOnly << false << false << 10 << 1
                                             << "Refused a redirect to a URL that is not https.";
        QTest::newRow("too many hops") << Policy::SameOrigin << false << false << 3 << 4 << "Too many redirects.";
    }
    void redirectPolicies()
    {
        QFETCH(HttpRequest::RedirectPolicy, policy);
        QFETCH(bool, tls);
        QFETCH(bool, otherOrigin);
        QFETCH(int, maxRedirects);
        QFETCH(int, hops);
        QFETCH(QString, error);
        const auto server = [&] {
            return tls ? std::make_unique<RawHttpServer>(m_trustedServer) : std::make_unique<RawHttpServer>();
        };
        const std::unique_ptr<RawHttpServer> source = server();
        const std::unique_ptr<RawHttpServer> target = otherOrigin ? server() : nullptr;
        RawHttpServer &end = target ? *target : *source;
        for (int i = 1; i < hops; ++i)
            source->enqueue({"HTTP/1.1 302 Found\r\nLocation: /hop" + QByteArray::number(i)
                             + "\r\nContent-Length: 3\r\n\r\nbye"});
        source->enqueue({"HTTP/1.1 307 Temporary Redirect\r\nLocation: " + end.url(QStringLiteral("/end")).toEncoded()
                         + "\r\nContent-Length: 0\r\n\r\n"});
        end.enqueue(RawHttpServer::ok("the end"));
        HttpRequest request = get(source->url(QStringLiteral("/start")), policy);
        request.maxRedirects = maxRedirects;
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(request));
        const Outcome outcome = await(reply.get());
        if (error.contains(QLatin1String("%1")))
            error = error.arg(end.port());
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, error.isEmpty() ? QByteArray("the end") : QByteArray());
        QCOMPARE(outcome.status, error.isEmpty() ? 200 : 0);
        QCOMPARE(source->requests().size() + (target ? target->requests().size() : 0),
                 hops + (error.isEmpty() ? 1 : 0));
    }

    // A redirect to another origin carries none of the request's credentials, whoever sent it: no
    // Authorization, no cookie, no key of a custom header, no user name or password of the URL.
    void aRedirectToAnotherOriginCarriesNoCredentials()
    {
        RawHttpServer source(m_trustedServer);
        RawHttpServer target(m_trustedServer);
        source.enqueue({"HTTP/1.1 308 Permanent Redirect\r\nLocation: " + target.url(QStringLiteral("/moved")).toEncoded()
                        + "\r\nContent-Length: 0\r\n\r\n"});
        target.enqueue(RawHttpServer::ok("moved"));
        QUrl url = source.url(QStringLiteral("/feed"));
        url.setUserInfo(QStringLiteral("user:url-secret"));
        HttpRequest request = get(url, HttpRequest::RedirectPolicy::HttpsOnly);
        request.method = HttpRequest::Method::Post;
        request.body = "{}";
        request.headers = {{"Authorization", "Bearer sk-secret"}, {"X-Api-Key", "key-secret"},
                           {"Cookie", "session=cookie-secret"}, {"Content-Type", "application/json"}};
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(request));
        const Outcome outcome = await(reply.get());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.body, QByteArray("moved"));
        QVERIFY(source.requests().constFirst().contains("Authorization: Bearer sk-secret"));
        const QByteArray moved = target.requests().constFirst();
        QVERIFY2(moved.startsWith("POST /moved "), moved.constData());
        QVERIFY2(moved.contains("Content-Type: application/json"), moved.constData());
        for (const char *secret : {"sk-secret", "key-secret", "cookie-secret", "Authorization", "url-secret"})
            QVERIFY2(!moved.contains(secret), moved.constData());
    }

    // A header value with a line break inside never reaches the wire as a header of its own: the
    // request is refused before anything is sent.
    void aHeaderValueCannotAddAHeader()
    {
        RawHttpServer server;
        server.enqueue(RawHttpServer::ok("sent"));
        HttpRequest request = get(server.url());
        request.headers = {{"Authorization", "Bearer sk-a\r\nX-Injected: yes"}};
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(request));
        const Outcome outcome = await(reply.get());
        QCOMPARE(outcome.error, QStringLiteral("The Authorization header holds a line break or another control "
                                               "character; the request was not sent."));
        QCOMPARE(server.connections(), 0);
    }
    // A new connection to a server seen before resumes the TLS session of the last one (one round trip
    // and no full handshake), as OpenSSL's own test server reports on its status page.
    void aNewConnectionResumesTheTlsSession()
    {
        QTemporaryDir folder;
        const QString certificate = folder.filePath(QStringLiteral("server.pem"));
        const QString key = folder.filePath(QStringLiteral("server.key"));
        QFile certificateFile(certificate);
        QFile keyFile(key);
        QVERIFY(certificateFile.open(QIODevice::WriteOnly) && keyFile.open(QIODevice::WriteOnly));
        certificateFile.write(m_trustedServer.localCertificate().toPem());
        keyFile.write(m_trustedServer.privateKey().toPem());
        certificateFile.close();
        keyFile.close();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess server;
        server.start(QStringLiteral("openssl"),
                     {QStringLiteral("s_server"), QStringLiteral("-www"), QStringLiteral("-accept"),
                      QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"), certificate,
                      QStringLiteral("-key"), key});
        QVERIFY(server.waitForStarted());
        const auto listening = [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        };
        QTRY_VERIFY(listening() || server.state() != QProcess::Running);
        HttpClient client;
        QStringList sessions;
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<HttpReply> reply(
                client.send(get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port)))));
            const Outcome outcome = await(reply.get());
            QCOMPARE(outcome.error, QString());
            // "New, TLSv1.3, Cipher is ..." or "Reused, TLSv1.3, ..."
            const qsizetype at = outcome.body.indexOf(", TLSv");
            QVERIFY2(at > 0, outcome.body.left(400).constData());
            sessions.append(QString::fromLatin1(outcome.body.mid(outcome.body.lastIndexOf('\n', at) + 1, at - outcome.body.lastIndexOf('\n', at) - 1)));
        }
        server.kill();
        server.waitForFinished(5000);
        QCOMPARE(sessions, (QStringList{QStringLiteral("New"), QStringLiteral("Reused")}));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_HttpClient.moc"
