/*
 * Drives an Updater against a local HTTP server that serves an RSS feed and an archive. The tests
 * check that automatic checks and downloads happen only with consent stored in UserDefaults. A
 * downloaded archive is kept only when its Ed25519 signature, made by a KeyPair generated for the
 * test, matches the given public key and the announced length. Fixture builds a fresh temporary
 * settings file, downloads folder, server and key for each test. serve() must run before an
 * updater starts so the feed and archive exist. Signal spies record the outcome, and the server's
 * per-path request counts show whether anything was fetched.
 */
#include "app/UpdateSignature.h"
#include "app/Updater.h"
#include "engine/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <memory>

// Lets Updater::Result travel inside a QVariant, so tests can read a recorded signal argument with
// value<Updater::Result>(); initTestCase also registers the type at run time for QSignalSpy.
Q_DECLARE_METATYPE(Updater::Result)

namespace {

// Serves fixed answers by path on 127.0.0.1 and counts the requests of each path.
class UpdateServer : public QObject {
public:
    // Listening on port 0 lets the system pick a free port, which url() reads back through
    // serverPort().
    UpdateServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, because one newConnection signal may stand for
            // several sockets.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // Answers only once the data read in one go holds the blank line that ends the
                    // HTTP headers; the body of the request is never looked at.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // The second space-separated token of the request line is the path, e.g. "GET
                    // /appcast.xml HTTP/1.1" gives "/appcast.xml"; value(1) yields an empty array
                    // when there is no second token.
                    const QByteArray path = request.split(' ').value(1);
                    // Counted before the lookup, so requests for unknown paths that get a 404 are
                    // counted as well.
                    ++requests[path];
                    const QByteArray body = bodies.value(path);
                    const QByteArray status = bodies.contains(path) ? "200 OK" : "404 Not Found";
                    // Content-Length together with Connection: close and the disconnect lets the
                    // client know the response is complete.
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // The path is appended right after the port, so it must begin with a slash.
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Keyed by the exact request path including the leading slash; a test may overwrite an entry
    // after serve() to change what is answered.
    QHash<QByteArray, QByteArray> bodies;
    QHash<QByteArray, int> requests;

private:
    QTcpServer m_server;
};

// An Ed25519 key pair made for the test.
class KeyPair {
public:
    // EVP_PKEY_Q_keygen makes a new random Ed25519 key, so two KeyPair objects hold different
    // keys, and the deleter frees it with the object.
    KeyPair()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    // Copies the raw public key bytes into a buffer of UpdateSignature::publicKeySize, the form
    // that Updater and publicKeyFromBase64 work with.
    QByteArray publicKey() const
    {
        QByteArray raw(UpdateSignature::publicKeySize, Qt::Uninitialized);
        size_t size = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }

    // Ed25519 signs the whole message in one pass, so EVP_DigestSignInit gets no digest and
    // EVP_DigestSign is called once over all the data, with no update/final steps.
    QByteArray sign(const QByteArray &data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        QByteArray signature(UpdateSignature::signatureSize, Qt::Uninitialized);
        size_t size = size_t(signature.size());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Builds an RSS 2.0 feed with one item whose enclosure carries the URL, the version and the
// length. A null signature leaves out the k:signature attribute entirely, while a non-null one is
// written as base64. The length is written as given, so a test can announce a size other than what
// is served.
QByteArray feed(const QString &version, const QUrl &file, const QByteArray &signature, qint64 length)
{
    QByteArray enclosure = "<enclosure url=\"" + file.toEncoded() + "\" k:version=\"" + version.toUtf8() + "\"";
    if (!signature.isNull())
        enclosure += " k:signature=\"" + signature.toBase64() + "\"";
    enclosure += " length=\"" + QByteArray::number(length) + "\" type=\"application/octet-stream\"/>";
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:k=\"urn:kivo\"><channel><item><title>Kivo "
           + version.toUtf8() + "</title>" + enclosure + "</item></channel></rss>";
}

// Member order matters: root comes first, so the settings file and downloads path lie inside it,
// and everything is torn down in reverse.
struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    QString downloads = root.filePath(QStringLiteral("Downloads"));
    UpdateServer server;
    KeyPair keys;
    // "Kivo 2.0 archive " is 17 bytes, so the archive is 17 × 1000 = 17000 bytes.
    QByteArray file = QByteArray("Kivo 2.0 archive ").repeated(1000);

    // The running version is 1.0, so the version in the feed decides whether an update exists; an
    // empty publicKey means the updater has no key.
    std::unique_ptr<Updater> updater(const QByteArray &publicKey)
    {
        return std::make_unique<Updater>(server.url(QStringLiteral("/appcast.xml")), QVersionNumber(1, 0), publicKey,
                                         defaults, downloads);
    }

    void serve(const QString &version, const QByteArray &signature)
    {
        server.bodies["/kivo-2.0.tar.gz"] = file;
        server.bodies["/appcast.xml"] =
            feed(version, server.url(QStringLiteral("/kivo-2.0.tar.gz")), signature, file.size());
    }

    // An updater with consent to automatic checks and downloads, started and watched.
    struct Launch {
        std::unique_ptr<Updater> updater;
        std::unique_ptr<QSignalSpy> finished;
        std::unique_ptr<QSignalSpy> done;
        std::unique_ptr<QSignalSpy> failed;
    };
    // Both consent keys are written before the updater is built, and the spies are attached before
    // start(), so no early signal is missed. The updater and the spies sit behind unique_ptr, so
    // the returned Launch keeps the spies watching the same object.
    Launch launchWithDownloads(const QByteArray &publicKey)
    {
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
        // Hidden files are listed too, so a leftover temporary or partial file would also show up.
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

}

class UpdaterDownloadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<Updater::Result>(); }

    // With neither consent key set, start() must send no request: no checkFinished arrives within
    // 500 ms and the feed is never fetched.
    void withAutomaticChecksOffNothingIsRequested()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        auto updater = f.updater(f.keys.publicKey());
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        updater->start();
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
            // An empty public key is enough for a check; only downloads need one.
            auto updater = f.updater({});
            QSignalSpy finished(updater.get(), &Updater::checkFinished);
            updater->start();
            QVERIFY(finished.wait(10000));
            const auto result = finished.first().first().value<Updater::Result>();
            QCOMPARE(result.kind, Updater::Result::Kind::UpdateAvailable);
            QVERIFY(!result.userInitiated);
            QCOMPARE(result.update->version, QVersionNumber(2, 0));
        }
        // Nothing downloaded without consent to downloads.
        QVERIFY(f.downloadedFiles().isEmpty());
        QCOMPARE(f.server.requests.value("/kivo-2.0.tar.gz"), 0);

        f.defaults.setBool(Updater::automaticChecksKey, false);
        // This updater starts with checks off. Turning them on must trigger a check at once. The
        // spy is attached after start() but before the setter, so it catches that check. The count
        // of 2 is one feed request per updater, and the setter also writes the key back to the
        // defaults.
        auto updater = f.updater({});
        updater->start();
        QSignalSpy finished(updater.get(), &Updater::checkFinished);
        updater->setAutomaticallyChecksForUpdates(true);
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.server.requests.value("/appcast.xml"), 2);
        QVERIFY(f.defaults.boolValue(Updater::automaticChecksKey));
    }

    // Both versions are at or below the running 1.0, e.g. 0.9.5 < 1.0.
    void equalOrOlderVersionsAreUpToDate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("equal") << "1.0";
        QTest::newRow("older") << "0.9.5";
    }

    // Even with consent to downloads, an up-to-date result must not fetch the archive.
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
        // The second argument of downloadFinished is the path of the saved file.
        const QString path = launch.done->first().at(1).toString();
        QCOMPARE(path, QDir(f.downloads).filePath(QStringLiteral("kivo-2.0.tar.gz")));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), f.file);
        // Saved as plain data: nobody may run it.
        QCOMPARE(saved.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());
        // Only the archive remains in the folder, with no temporary file beside it.
        QCOMPARE(f.downloadedFiles(), QStringList{QStringLiteral("kivo-2.0.tar.gz")});
    }

    // Case 0 is a valid signature under another key, 1 is a signature over different bytes, and 2
    // is the first 40 bytes of a valid signature.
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
        const KeyPair other;
        const QByteArray signature = fault == 0   ? other.sign(f.file)
                                     : fault == 1 ? f.keys.sign(f.file + "!")
                                                  : f.keys.sign(f.file).left(40);
        f.serve(QStringLiteral("2.0"), signature);
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.failed->wait(10000));
        QCOMPARE(launch.done->count(), 0);
        // downloadFailed carries a non-empty message as its first argument.
        QVERIFY(!launch.failed->first().first().toString().isEmpty());
        QVERIFY2(f.downloadedFiles().isEmpty(), qPrintable(f.downloadedFiles().join(", ")));
    }

    // The feed announces 100 bytes while 17000 are served, so the download must fail and leave
    // nothing behind.
    void aFileLargerThanAnnouncedIsDropped()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        f.server.bodies["/appcast.xml"] = feed(QStringLiteral("2.0"), f.server.url(QStringLiteral("/kivo-2.0.tar.gz")),
                                               f.keys.sign(f.file), 100);
        const Fixture::Launch launch = f.launchWithDownloads(f.keys.publicKey());
        QVERIFY(launch.failed->wait(10000));
        QVERIFY(f.downloadedFiles().isEmpty());
    }

    void withoutAPublicKeyNothingIsDownloaded()
    {
        Fixture f;
        f.serve(QStringLiteral("2.0"), f.keys.sign(f.file));
        // With an empty key, checks are still offered but downloads are not.
        const Fixture::Launch launch = f.launchWithDownloads({});
        QVERIFY(launch.updater->automaticChecksAvailable());
        QVERIFY(!launch.updater->automaticDownloadsAvailable());
        QVERIFY(launch.finished->wait(10000));
        // The 200 ms wait gives a download that would start after checkFinished time to show up in
        // the request count.
        QTest::qWait(200);
        QCOMPARE(f.server.requests.value("/kivo-2.0.tar.gz"), 0);
        QVERIFY(f.downloadedFiles().isEmpty());
    }

    void publicKeysAreReadFromBase64()
    {
        const KeyPair keys;
        // A key survives a base64 round trip. Text that is not base64 gives an empty result, and
        // so do 31 bytes, a length other than the 32 bytes of an Ed25519 public key.
        QCOMPARE(UpdateSignature::publicKeyFromBase64(keys.publicKey().toBase64()), keys.publicKey());
        QVERIFY(UpdateSignature::publicKeyFromBase64("not base64!").isEmpty());
        QVERIFY(UpdateSignature::publicKeyFromBase64(QByteArray(31, 'a').toBase64()).isEmpty());
        // The build without a key downloads nothing.
        QVERIFY(UpdateSignature::configuredPublicKey().isEmpty());
    }
};

QTEST_MAIN(UpdaterDownloadsTest)
#include "tst_UpdaterDownloads.moc"
