/*
 * Tests automatic update checks and downloads against local servers: consent settings, version
 * comparison, signature checks, size limits, file naming and the handling of a download that
 * outpaces the disk. Fixture provides a temporary settings file, a download folder, an
 * UpdateServer, a signing key and an archive to serve. Its launchWithDownloads grants consent,
 * builds the updater, attaches spies for checkFinished, downloadFinished and downloadFailed, and
 * only then calls start(), so no early signal is missed. StreamingServer runs on its own thread,
 * so it can keep sending while the test holds the main thread, and it counts the bytes the client
 * has taken.
 */
#include "app/state/UpdateSignature.h"
#include "app/state/Updater.h"
#include "engine/UserDefaults.h"
#include "support/UpdateServer.h"
#include "support/UpdateSigningKey.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// Lets the spies' recorded Result arguments be unpacked with value<Updater::Result>().
Q_DECLARE_METATYPE(Updater::Result)

namespace {

// Serves one file on 127.0.0.1 from a thread of its own, as fast as the client takes it, and counts the
// bytes the connection has taken so far. The client's main thread being busy cannot slow it down.
class StreamingServer : public QThread {
public:
    // The constructor blocks until run() has listened and stored the port, so url() is valid as
    // soon as construction returns.
    explicit StreamingServer(QByteArray body)
        : m_body(std::move(body))
    {
        start();
        m_ready.acquire();
    }
    ~StreamingServer() override
    {
        // quit() ends the thread's event loop, and wait() joins the thread before members such as
        // the body are destroyed.
        quit();
        wait();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/kivo-big.tar.gz").arg(m_port)); }
    // Response bytes handed to the connection.
    qint64 sent() const { return m_sent.load(); }
    // This counts the header bytes as well as the body, because sent() also counts them.
    qint64 responseSize() const { return m_body.size() + m_headerSize; }

protected:
    void run() override
    {
        // The server is created inside run(), so it and its sockets belong to this thread and are
        // served by this thread's event loop.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        const QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                                   + "\r\nConnection: close\r\n\r\n";
        m_headerSize = headers.size();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server, headers] {
            QTcpSocket *socket = server.nextPendingConnection();
            // -1 means the headers have not been sent yet. The pointer is shared by the pump and
            // both socket handlers.
            auto offset = std::make_shared<qint64>(-1);
            const auto pump = [this, socket, offset] {
                // New data is written only while less than 64 KiB is still queued in the socket.
                // Sending therefore moves only as fast as the client reads, and the server never
                // buffers the whole body.
                while (*offset >= 0 && *offset < m_body.size() && socket->bytesToWrite() < 64 * 1024) {
                    const qint64 chunk = qMin<qint64>(64 * 1024, m_body.size() - *offset);
                    socket->write(m_body.constData() + *offset, chunk);
                    *offset += chunk;
                }
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, offset, headers, pump] {
                // Once the response has begun, further reads are ignored, so a second blank line
                // cannot restart the body.
                if (*offset >= 0 || !socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write(headers);
                *offset = 0;
                pump();
            });
            // bytesWritten reports bytes handed to the operating system. Each report adds to the
            // count and refills the queue.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, pump](qint64 bytes) {
                m_sent += bytes;
                pump();
            });
        });
        // The port and header size are written before this release, so the constructor's acquire
        // sees both.
        m_ready.release();
        exec();
    }

private:
    const QByteArray m_body;
    quint16 m_port = 0;
    qint64 m_headerSize = 0;
    // This is atomic because the test's thread reads it while the server thread adds to it.
    std::atomic<qint64> m_sent{0};
    QSemaphore m_ready;
};

struct Fixture {
    // The temporary root is declared first because the settings file and download folder below are
    // built from its path, and members are initialized in declaration order.
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    QString downloads = root.filePath(QStringLiteral("Downloads"));
    UpdateServer server;
    UpdateSigningKey keys;
    // This is the 17-byte phrase repeated 1000 times, giving a 17,000-byte archive.
    QByteArray file = QByteArray("Kivo 2.0 archive ").repeated(1000);

    std::unique_ptr<Updater> updater(const QByteArray &publicKey)
    {
        return std::make_unique<Updater>(server.url(QStringLiteral("/appcast.xml")), QVersionNumber(1, 0), publicKey,
                                         defaults, downloads);
    }

    // Serves the archive and a feed that announces the given version with this signature and the
    // archive's true size.
    void serve(const QString &version, const QByteArray &signature)
    {
        server.bodies["/kivo-2.0.tar.gz"] = file;
        server.bodies["/appcast.xml"] =
            UpdateServer::feed(version, server.url(QStringLiteral("/kivo-2.0.tar.gz")), signature, file.size());
    }

    // An updater with consent to automatic checks and downloads, started and watched.
    struct Launch {
        std::unique_ptr<Updater> updater;
        std::unique_ptr<QSignalSpy> finished;
        std::unique_ptr<QSignalSpy> done;
        std::unique_ptr<QSignalSpy> failed;
    };
    Launch launchWithDownloads(const QByteArray &publicKey)
    {
        // Both consent keys are set before the updater is built, so start() sees them at launch.
        defaults.setBool(Updater::automaticChecksKey, true);
        defaults.setBool(Updater::automaticDownloadsKey, true);
        Launch launch;
        launch.updater = updater(publicKey);
        launch.finished = std::make_unique<QSignalSpy>(launch.updater.get(), &Updater::checkFinished);
        launch.done = std::make_unique<QSignalSpy>(launch.updater.get(), &Updater::downloadFinished);
        launch.failed = std::make_unique<QSignalSpy>(launch.updater.get(), &Updater::downloadFailed);
        launch.updater->start();
        return launch;
    }

    QStringList downloadedFiles() const
    {
        // Hidden files are included, so a leftover partial or temporary file would also fail the
        // tests that expect an empty or single-file folder.
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

}

class UpdaterDownloadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<Updater::Result>(); }

    void withAutomaticChecksOffNothingIsRequested()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        auto updater = f.updater(f.keys.publicKey());
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        updater->start();
        // With automatic checks off, start() must not check at all, so the spy stays empty for
        // half a second and the feed is never requested.
        QVERIFY(!finished.wait(500));
        QCOMPARE(f.server.requests.value("/appcast.xml"), 0);
        QVERIFY(!updater->automaticallyChecksForUpdates());
        QVERIFY(!updater->automaticallyDownloadsUpdates());
    }

    void automaticChecksRunAtLaunchAndWhenTurnedOn()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        f.defaults.setBool(Updater::automaticChecksKey, true);
        {
            // An empty public key is passed, and automatic downloads are not switched on for this
            // updater.
            auto updater = f.updater({});
            QSignalSpy finished(updater.get(), &Updater::checkFinished);
            updater->start();
            QVERIFY(finished.wait(10000));
            const auto result = finished.first().first().value<Updater::Result>();
            QCOMPARE(result.kind, Updater::Result::Kind::UpdateAvailable);
            // A check started at launch must be marked as not user-initiated.
            QVERIFY(!result.userInitiated);
            QCOMPARE(result.update->version, QVersionNumber(2, 0));
        }
        // Nothing downloaded without consent to downloads.
        QVERIFY(f.downloadedFiles().isEmpty());
        QCOMPARE(f.server.requests.value("/kivo-2.0.tar.gz"), 0);

        // The second updater starts with checks off. Only turning the setting on must trigger a
        // check, and that change must be written back to the settings.
        f.defaults.setBool(Updater::automaticChecksKey, false);
        auto updater = f.updater({});
        updater->start();
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        updater->setAutomaticallyChecksForUpdates(true);
        QVERIFY(finished.wait(10000));
        // Two feed requests: one from the first updater at launch and one from turning the setting
        // on.
        QCOMPARE(f.server.requests.value("/appcast.xml"), 2);
        QVERIFY(f.defaults.boolValue(Updater::automaticChecksKey));
    }

    void equalOrOlderVersionsAreUpToDate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("equal") << "1.0";
        // These rows expect a version equal but for trailing zeros, or an older one, to give
        // UpToDate and no archive request.
        QTest::newRow("equal but for trailing zeros") << "1.0.0.0";
        QTest::newRow("older") << "0.9.5";
    }

    void equalOrOlderVersionsAreUpToDate()
    {
        QFETCH(QString, version);
        Fixture f;
        f.serve(version, f.keys.sign(f.file));
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.finished->wait(10000));
        QCOMPARE(launch.finished->first().first().value<Updater::Result>().kind, Updater::Result::Kind::UpToDate);
        QCOMPARE(f.server.requests.value("/kivo-2.0.tar.gz"), 0);
    }

    void aVerifiedDownloadIsKeptInDownloads()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.done->wait(10000));
        QCOMPARE(launch.failed->count(), 0);
        // The downloadFinished signal carries the saved path as its second argument.
        const QString path = launch.done->first().at(1).toString();
        QCOMPARE(path, QDir(f.downloads).filePath(QStringLiteral("kivo-2.0.tar.gz")));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), f.file);
        // Saved as plain data: nobody may run it.
        QCOMPARE(saved.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());
        // Only the final file may remain, with no partial or temporary file beside it.
        QCOMPARE(f.downloadedFiles(), QStringList{QStringLiteral("kivo-2.0.tar.gz")});
    }

    void aFileThatFailsTheCheckIsRemoved_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("signed by another key") << 0;
        QTest::newRow("file changed after signing") << 1;
        QTest::newRow("signature of the wrong size") << 2;
    }

    void aFileThatFailsTheCheckIsRemoved()
    {
        QFETCH(int, fault);
        Fixture f;
        const UpdateSigningKey other;
        // The three faults: a signature from a different key, a signature over bytes that differ
        // from the served file, and a correct signature cut to its first 40 bytes.
        const QByteArray signature = fault == 0   ? other.sign(f.file)
                                     : fault == 1 ? f.keys.sign(f.file + "!")
                                                  : f.keys.sign(f.file).left(40);
        f.serve(QStringLiteral("2.0"), signature);
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.failed->wait(10000));
        QCOMPARE(launch.done->count(), 0);
        QVERIFY(!launch.failed->first().first().toString().isEmpty());
        // On failure the message must be non-empty and the folder empty. The failure output lists
        // whatever files remain.
        QVERIFY2(f.downloadedFiles().isEmpty(), qPrintable(f.downloadedFiles().join(", ")));
    }

    void aFileLargerThanAnnouncedIsDropped()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        // This replaces the feed from serve() with one announcing a 100-byte archive while 17,000
        // bytes are served, so the download must fail and leave nothing behind.
        f.server.bodies["/appcast.xml"] = UpdateServer::feed(QStringLiteral("2.0"), f.server.url(QStringLiteral("/kivo-2.0.tar.gz")),
                                               f.keys.sign(f.file), 100);
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.failed->wait(10000));
        QVERIFY(f.downloadedFiles().isEmpty());
    }

    void theNameShownIsTheNameOnDisk()
    {
        // A right-to-left override, a zero-width space, a next-line control and a line separator in the
        // address's file name, as a feed may carry them.
        Fixture f;
        const QByteArray path = "/kivo-2.0%E2%80%AEzg.rat%E2%80%8B%C2%85%E2%80%A8.tar.gz";
        f.server.bodies[path] = f.file;
        // fromEncoded keeps the escaped path exactly as written, so the updater receives the
        // characters as a feed would send them.
        f.server.bodies["/appcast.xml"] = UpdateServer::feed(QStringLiteral("2.0"), QUrl::fromEncoded("http://127.0.0.1:"
                                                   + QByteArray::number(f.server.url({}).port()) + path),
                                               f.keys.sign(f.file), f.file.size());
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.done->wait(10000));
        const QString saved = launch.done->first().at(1).toString();
        // The saved file name must have those characters removed, and downloadFinished must report
        // the same name that is on disk.
        QCOMPARE(QFileInfo(saved).fileName(), QStringLiteral("kivo-2.0zg.rat.tar.gz"));
        QCOMPARE(f.downloadedFiles(), QStringList{QFileInfo(saved).fileName()});
    }

    void aDownloadWaitsForASlowDiskInsteadOfFillingMemory()
    {
        // The disk is slower than the network: while Kivo's thread is held up (as by a slow write), the
        // connection stops taking data after a bounded amount instead of piling the file up in memory.
        Fixture f;
        // The body is 64 MiB (67,108,864 bytes), far larger than the backlog allowed in flight, so
        // a client that reads everything into memory would show up in the count.
        QByteArray big(64 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 7 + i / 4093) & 0xFF);
        StreamingServer files(big);
        f.server.bodies["/appcast.xml"] = UpdateServer::feed(QStringLiteral("2.0"), files.url(), f.keys.sign(big), big.size());
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        // Waits until the download has started taking data before the main thread is held.
        QTRY_VERIFY_WITH_TIMEOUT(files.sent() > 0, 10000);

        // Hold this thread until the connection has stopped taking data (or has taken all of it).
        qint64 before = -1;
        // The thread is held in 100 ms sleeps, so the updater cannot read or write. The loop stops
        // after 10 unchanged samples in a row (about a second) or once the whole response is
        // taken.
        for (int still = 0; still < 10 && files.sent() < files.responseSize();) {
            QThread::msleep(100);
            const qint64 now = files.sent();
            still = now == before ? still + 1 : 0;
            before = now;
        }
        // The client must have stopped taking data before half of the response, showing the
        // download is not pulled into memory ahead of the disk.
        QVERIFY2(files.sent() < files.responseSize() / 2,
                 qPrintable(QStringLiteral("%1 of %2 bytes taken").arg(files.sent()).arg(files.responseSize())));

        // Waiting runs the event loop again, so the held download resumes and must finish complete
        // and intact within 60 seconds.
        QVERIFY(launch.done->wait(60000));
        QCOMPARE(launch.failed->count(), 0);
        QFile saved(launch.done->first().at(1).toString());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.size(), big.size());
        QVERIFY(saved.readAll() == big);
    }

    void withoutAPublicKeyNothingIsDownloaded()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        const Fixture::Launch launch = f.launchWithDownloads({});
        // Without a public key, automatic checks remain available but automatic downloads do not,
        // even with both consent keys set.
        QVERIFY(launch.updater->automaticChecksAvailable());
        QVERIFY(!launch.updater->automaticDownloadsAvailable());
        QVERIFY(launch.finished->wait(10000));
        // The extra 200 ms gives a late archive request time to show up before the count is read.
        QTest::qWait(200);
        QCOMPARE(f.server.requests.value("/kivo-2.0.tar.gz"), 0);
        QVERIFY(f.downloadedFiles().isEmpty());
    }

    void publicKeysAreReadFromBase64()
    {
        const UpdateSigningKey keys;
        // A key round-trips through Base64. Input that is not Base64 gives an empty key, and so
        // does a valid encoding of 31 bytes.
        QCOMPARE(UpdateSignature::publicKeyFromBase64(keys.publicKey().toBase64()), keys.publicKey());
        QVERIFY(UpdateSignature::publicKeyFromBase64("not base64!").isEmpty());
        QVERIFY(UpdateSignature::publicKeyFromBase64(QByteArray(31, 'a').toBase64()).isEmpty());
        // The build without a key downloads nothing.
        QVERIFY(UpdateSignature::configuredPublicKey().isEmpty());
    }
};

// QTEST_MAIN creates the application object and event loop that the updater and the spies' waits
// rely on.
QTEST_MAIN(UpdaterDownloadsTest)
#include "tst_UpdaterDownloads.moc"
