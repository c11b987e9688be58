/*
 * Tests the update checker against a local HTTP server that returns one fixed response. It covers
 * which feed addresses are accepted, when checks become possible, which feed version counts as
 * newer, how failures and oversized feeds are reported, and that only one check runs at a time.
 * FeedServer answers each request with a chosen status and body. feed() builds an RSS document
 * with one item per version, and check() starts a check and waits for checkFinished to read its
 * Result. Each updater is built from a feed URL and the running version, and start() must run
 * before any check is allowed.
 */
#include "app/state/Updater.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Needed so QVariant::value<Updater::Result>() can unpack the argument a QSignalSpy recorded from
// checkFinished.
Q_DECLARE_METATYPE(Updater::Result)

namespace {

// Answers every request on 127.0.0.1 with one fixed HTTP response.
class FeedServer : public QObject {
public:
    // The status and body are fixed at construction, so every request gets the same reply for the
    // server's whole life.
    FeedServer(int status, QByteArray body)
        : m_status(status)
        , m_body(std::move(body))
    {
        // Port 0 lets the system pick a free port; url() reads the chosen port back.
        m_server.listen(QHostAddress::LocalHost, 0);
        // The handler's context is this server object, so no new connections are handled after it
        // is destroyed.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Using the socket as context ties the handler's lifetime to that connection.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The server replies only once a single read includes the blank line that ends
                    // the request headers; partial reads are skipped without a reply.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // This counts complete requests, not connections; oneCheckAtATime relies on it
                    // to see that a second check was not sent.
                    ++requests;
                    // The reason phrase is arbitrary. Content-Length is the exact body size, and
                    // "Connection: close" followed by the disconnect lets the client treat end of
                    // stream as end of reply.
                    socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(m_status) + " X\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(m_server.serverPort())); }
    int requests = 0;

private:
    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
};

QByteArray feed(const QStringList &versions)
{
    QByteArray items;
    for (const QString &version : versions) {
        items += "<item><title>Kivo " + version.toUtf8() + "</title><link>https://example.invalid/" + version.toUtf8()
                 + "</link><enclosure url=\"https://example.invalid/kivo.tar.gz\" k:version=\"" + version.toUtf8()
                 + "\" length=\"1\" type=\"application/octet-stream\"/></item>";
    }
    // The k prefix is bound to urn:kivo here; without that declaration the k:version attributes
    // would make the XML malformed.
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:k=\"urn:kivo\"><channel><title>Kivo</title>" + items
           + "</channel></rss>";
}

Updater::Result check(Updater &updater)
{
    // The spy is attached before the call so a result emitted at any point of the check is
    // recorded.
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    // After a 10-second timeout this returns a default Result rather than indexing into an empty
    // spy.
    if (!finished.wait(10000))
        return {};
    // first() is the first emission, and its first() is the signal's only argument, the Result.
    return finished.first().first().value<Updater::Result>();
}

}

class UpdaterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Registering the type lets QSignalSpy store Result arguments as QVariants.
        qRegisterMetaType<Updater::Result>();
    }

    void feedUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usable");
        // The rows show that https is always accepted, while plain http is accepted only for
        // 127.0.0.1. file URLs and an empty URL are rejected.
        QTest::newRow("https") << "https://updates.example.invalid/appcast.xml" << true;
        QTest::newRow("plain http") << "http://updates.example.invalid/appcast.xml" << false;
        QTest::newRow("http to this machine") << "http://127.0.0.1:8080/a.xml" << true;
        QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
        QTest::newRow("empty") << "" << false;
    }

    void feedUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, usable);
        QCOMPARE(Updater::isUsableFeedUrl(QUrl(url)), usable);
    }

    void withoutAFeedChecksAreUnavailable()
    {
        // This build has no feed address configured, so the updater below is the no-feed case the
        // app itself would get.
        QCOMPARE(Updater::configuredFeedUrl(), QUrl());
        Updater updater(QUrl(), QVersionNumber(1, 0));
        updater.start();
        QVERIFY(!updater.canCheckForUpdates());
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        // Only a synchronous emission is ruled out here, because the spy is read straight after
        // the call.
        QCOMPARE(finished.size(), 0);
    }

    void checksAreAvailableOnceStarted()
    {
        FeedServer server(200, feed({}));
        Updater updater(server.url(), QVersionNumber(1, 0));
        // Checks stay unavailable until start() runs, even with a usable feed. start() must flip
        // the state exactly once and signal it once.
        QVERIFY(!updater.canCheckForUpdates());
        QSignalSpy changes(&updater, &Updater::canCheckForUpdatesChanged);
        updater.start();
        QVERIFY(updater.canCheckForUpdates());
        QCOMPARE(changes.size(), 1);
    }

    void findsTheNewestStrictlyNewerVersion_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        // 1.2.0 wins over 1.1.5 even though 1.1.5 comes later in the feed, so the choice goes by
        // version, not by item order.
        QTest::newRow("newer") << QStringList{"1.0.0", "1.2.0", "1.1.5"} << "1.0.0" << "1.2.0";
        QTest::newRow("same") << QStringList{"1.0.0"} << "1.0.0" << "";
        QTest::newRow("older") << QStringList{"0.9"} << "1.0.0" << "";
        // An item whose version does not parse ("soon") is ignored rather than failing the whole
        // check.
        QTest::newRow("unreadable version skipped") << QStringList{"soon", "1.0.1"} << "1.0.0" << "1.0.1";
        QTest::newRow("trailing zeros are the same version") << QStringList{"0.1.0.0"} << "0.1.0" << "";
        QTest::newRow("fewer trailing zeros, same version") << QStringList{"2"} << "2.0.0" << "";
        QTest::newRow("newer past trailing zeros") << QStringList{"1.0.0.1", "1.0.0.0"} << "1.0" << "1.0.0.1";
    }

    void findsTheNewestStrictlyNewerVersion()
    {
        QFETCH(QStringList, versions);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        FeedServer server(200, feed(versions));
        Updater updater(server.url(), QVersionNumber::fromString(current));
        updater.start();
        const Updater::Result result = check(updater);
        // An empty expected value means no item is strictly newer than the running version.
        if (expected.isEmpty()) {
            QCOMPARE(result.kind, Updater::Result::Kind::UpToDate);
            return;
        }
        QCOMPARE(result.kind, Updater::Result::Kind::UpdateAvailable);
        QCOMPARE(result.update->version, QVersionNumber::fromString(expected));
        // The update's link must come from the chosen item, not from some other item in the feed.
        QCOMPARE(result.update->link, QUrl(QStringLiteral("https://example.invalid/") + expected));
        // Checking must be possible again once a check has ended.
        QVERIFY(updater.canCheckForUpdates());
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The rows cover an HTTP error, a body that is XML but not RSS, truncated XML, and a body
        // 10 bytes over the size cap.
        QTest::newRow("not found") << 404 << QByteArray("missing");
        QTest::newRow("not a feed") << 200 << QByteArray("<html><body>hi</body></html>");
        QTest::newRow("broken xml") << 200 << QByteArray("<rss><channel><item>");
        QTest::newRow("too large") << 200 << QByteArray(Updater::maximumFeedBytes + 10, ' ');
    }

    void failuresAreReported()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FeedServer server(status, body);
        Updater updater(server.url(), QVersionNumber(1, 0));
        updater.start();
        const Updater::Result result = check(updater);
        QCOMPARE(result.kind, Updater::Result::Kind::Failed);
        // Each failure must carry a non-empty error message, and the checker must accept a new
        // check afterwards.
        QVERIFY(!result.error.isEmpty());
        QVERIFY(updater.canCheckForUpdates());
    }

    void theFeedCapCountsTheBytesReceived_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // The first two rows use decimal megabytes; 1,100,000 and 1,400,000 both exceed the
        // 1,048,576 bytes that the last row names as 1 MiB. So the cap counts bytes received, and
        // a body exactly at the cap must still be read.
        QTest::newRow("1.1 MB") << qint64(1100 * 1000) << false;
        QTest::newRow("1.4 MB") << qint64(1400 * 1000) << false;
        QTest::newRow("one byte over 1 MiB") << Updater::maximumFeedBytes + 1 << false;
        QTest::newRow("exactly 1 MiB") << Updater::maximumFeedBytes << true;
    }

    void theFeedCapCountsTheBytesReceived()
    {
        // A well-formed feed announcing a newer version, padded with a comment to the size.
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QByteArray body = feed({"2.0"});
        const QByteArray open = "<!--", close = "-->";
        // The padding length makes the body exactly size bytes. For a 1,100,000-byte row and a
        // feed of B bytes, the comment holds 1,100,000 − B − 4 − 3 x's plus its 4-byte opener and
        // 3-byte closer.
        body.insert(body.indexOf("</channel>"), open + QByteArray(size - body.size() - open.size() - close.size(), 'x')
                                                    + close);
        QCOMPARE(body.size(), size);
        FeedServer server(200, body);
        Updater updater(server.url(), QVersionNumber(1, 0));
        updater.start();
        const Updater::Result result = check(updater);
        // A body that is read announces 2.0 over the running 1.0, so it gives UpdateAvailable; a
        // body over the cap must give Failed instead.
        QCOMPARE(result.kind, read ? Updater::Result::Kind::UpdateAvailable : Updater::Result::Kind::Failed);
        QVERIFY(updater.canCheckForUpdates());
    }

    void oneCheckAtATime()
    {
        FeedServer server(200, feed({"2.0"}));
        Updater updater(server.url(), QVersionNumber(1, 0));
        updater.start();
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        // While a check runs, checks are unavailable, and the second call below must be ignored
        // rather than queued.
        QVERIFY(!updater.canCheckForUpdates());
        updater.checkForUpdates();
        QVERIFY(finished.wait(10000));
        // A single request shows that the second call sent nothing to the server.
        QCOMPARE(server.requests, 1);
    }
};

// No widgets are used, so this test binary needs only a core application.
QTEST_GUILESS_MAIN(UpdaterTest)
#include "tst_Updater.moc"
