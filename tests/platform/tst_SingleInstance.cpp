/*
 * Exercises SingleInstance. The first instance to claim the socket in a given folder listens there
 * and emits activateRequested when a later launch sends "activate\n" through
 * activateRunningInstance. The tests cover refusing peers of another user, owner-only socket
 * permissions, ignoring any other message (with a warning) or an idle connection, and reassembling
 * a message split over writes. They also cover serving eight launches at once past an idle
 * connection, removing the socket file only by the instance that made it, replacing what an ended
 * instance left, and a path too long for a Unix socket address. The helpers use raw POSIX sockets
 * to act as peers that SingleInstance's own client cannot imitate.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Must match the warning SingleInstance logs for a message it does not understand, so that
// ignoreMessage can expect it.
const char unknownMessageWarning[] = "Ignored an unknown message from a later launch";

sockaddr_un addressOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than sun_path holds keeps the zero-initialised last byte as
    // the terminator; a longer path is cut short rather than overrunning the buffer.
    std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof address.sun_path - 1));
    return address;
}

// From a process of its own, sends "activate" the way a launch by another user would. The peer's
// effective user counts; the file system user stays root, so the socket file can still be reached.
// True when the message went out.
bool activateAsAnotherUser(const QString &path)
{
    const sockaddr_un address = addressOf(path);
    const pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // setresuid changes only the effective user and keeps the real and saved users as root;
        // setfsuid(0) then gives file access back to root.
        bool sent = setresuid(0, nobody, 0) == 0;
        setfsuid(0);
        const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        // Any failed step skips the rest. The nine bytes are the whole "activate\n" message, and
        // _exit keeps the child from running the parent's exit handlers.
        sent = sent && connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
               && write(descriptor, "activate\n", 9) == 9;
        _exit(sent ? 0 : 1);
    }
    int status = 0;
    // True only if fork succeeded and the child exited normally with status 0; a crash or any
    // failed step gives false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a crashed instance leaves behind: a socket file nobody listens on.
bool leaveSocketFile(const QString &path)
{
    const sockaddr_un address = addressOf(path);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket file and listen makes it a real listening socket; after close
    // nobody accepts on it, but the file stays on disk.
    const bool listened = bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                          && listen(descriptor, 1) == 0;
    close(descriptor);
    return listened;
}

}

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLaterLaunchActivatesTheFirst()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activateRequested);

        SingleInstance second(folder.path());
        // The claim fails while first holds it; second then delivers its request over the socket,
        // and the signal arrives once QTRY_COMPARE runs the event loop.
        QVERIFY(!second.claim());
        QVERIFY(second.activateRunningInstance());
        QTRY_COMPARE(activated.size(), 1);
    }

    void anotherUserIsRefused()
    {
        // activateAsAnotherUser changes its effective user, which needs root, so the test is
        // skipped otherwise.
        if (geteuid() != 0)
            QSKIP("Connecting as another user needs root");
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activateRequested);
        // ignoreMessage also fails the test if the refusal is never logged.
        QTest::ignoreMessage(QtWarningMsg, "Refused a connection from another user");
        QVERIFY(activateAsAnotherUser(first.socketPath()));
        // Connections are taken in turn: once the user's own launch is heard, the other was refused.
        QVERIFY(SingleInstance(folder.path()).activateRunningInstance());
        // Exactly one activation arrives, so the other user's message did not count.
        QTRY_COMPARE(activated.size(), 1);
    }

    void usesTheRuntimeFolderByDefault()
    {
        SingleInstance instance;
        // Only the folder is compared; the file name inside the runtime folder is left to
        // SingleInstance.
        QCOMPARE(QFileInfo(instance.socketPath()).absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    }

    void theSocketIsTheUsersAlone()
    {
        QTemporaryDir folder;
        SingleInstance instance(folder.path());
        QVERIFY(instance.claim());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Every group and other permission bit must be clear.
        QCOMPARE(QFileInfo(instance.socketPath()).permissions() & others, QFileDevice::Permissions());
        // Read and write for the user, nothing more.
        QCOMPARE(QFileInfo(instance.socketPath()).permissions() & QFileDevice::ExeOwner, QFileDevice::Permissions());
    }

    void ignoresAnythingButActivate_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("other command") << QByteArray("quit\n");
        QTest::newRow("activate with more") << QByteArray("activatex");
        // Far longer than "activate\n", and with no line end.
        QTest::newRow("long") << QByteArray(4096, 'a');
        QTest::newRow("part of activate, then silence") << QByteArray("activ");
        QTest::newRow("nothing, an idle connection") << QByteArray();
    }

    void ignoresAnythingButActivate()
    {
        QFETCH(QByteArray, message);
        QTemporaryDir folder;
        SingleInstance instance(folder.path());
        QVERIFY(instance.claim());
        QSignalSpy activated(&instance, &SingleInstance::activateRequested);
        // What came is logged; a connection that said nothing is closed quietly.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, unknownMessageWarning);
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(message);
        socket.flush();
        // Every row ends with the instance closing the connection, whether what came was wrong,
        // incomplete or nothing at all.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(activated.size(), 0);
    }

    void aMessageInPiecesIsUnderstood_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::newRow("two") << QByteArrayList{"acti", "vate\n"};
        QTest::newRow("line end alone") << QByteArrayList{"activate", "\n"};
        QTest::newRow("a byte at a time") << QByteArrayList{"a", "c", "t", "i", "v", "a", "t", "e", "\n"};
    }

    void aMessageInPiecesIsUnderstood()
    {
        QFETCH(QByteArrayList, pieces);
        QTemporaryDir folder;
        SingleInstance instance(folder.path());
        QVERIFY(instance.claim());
        QSignalSpy activated(&instance, &SingleInstance::activateRequested);
        // Any warning at all fails the row, so a message in pieces must never be taken for an
        // unknown one.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(1000));
        for (const QByteArray &piece : pieces) {
            // No prefix may trigger activation before the line end arrives; the short wait gives
            // each piece time to arrive on its own.
            QCOMPARE(activated.size(), 0);
            socket.write(piece);
            QVERIFY(socket.flush());
            QTest::qWait(20);
        }
        QTRY_COMPARE(activated.size(), 1);
        // Once the full line is heard, the instance closes the connection.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    }

    void manyLaterLaunchesAtOnce()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activateRequested);
        // A connection left idle holds nobody up.
        QLocalSocket idle;
        idle.connectToServer(first.socketPath());
        QVERIFY(idle.waitForConnected(1000));

        constexpr int launches = 8;
        QList<QFuture<bool>> answers;
        for (int i = 0; i < launches; ++i)
            answers.append(QtConcurrent::run([path = folder.path()] { return SingleInstance(path).activateRunningInstance(); }));
        // All eight requests must be heard, even though the idle connection above was accepted
        // first and sends nothing.
        QTRY_COMPARE(activated.size(), launches);
        for (const QFuture<bool> &answer : answers) {
            // Polled with QTRY, so the event loop keeps serving the instance while the launches
            // finish.
            QTRY_VERIFY(answer.isFinished());
            QVERIFY(answer.result());
        }
    }

    void theSocketFileGoesWithTheInstanceThatMadeIt()
    {
        QTemporaryDir folder;
        // A throwaway instance that never claims, used only to learn the path.
        const QString path = SingleInstance(folder.path()).socketPath();
        {
            SingleInstance first(folder.path());
            QVERIFY(first.claim());
            QSignalSpy activated(&first, &SingleInstance::activateRequested);
            {
                SingleInstance later(folder.path());
                QVERIFY(!later.claim());
            }
            // When the failed claimer is destroyed, the first instance's socket file must stay in
            // place.
            QVERIFY(QFileInfo::exists(path));
            QVERIFY(SingleInstance(folder.path()).activateRunningInstance());
            QTRY_COMPARE(activated.size(), 1);
        }
        // Destroying the instance that claimed removes its socket file.
        QVERIFY(!QFileInfo::exists(path));
    }

    void whatAnEndedInstanceLeftIsReplaced_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("nothing, it ended cleanly") << QStringLiteral("instance");
        QTest::newRow("socket of a crashed instance") << QStringLiteral("socket");
        QTest::newRow("plain file") << QStringLiteral("file");
    }

    void whatAnEndedInstanceLeftIsReplaced()
    {
        QFETCH(QString, left);
        QTemporaryDir folder;
        const QString path = SingleInstance(folder.path()).socketPath();
        if (left == QLatin1String("instance")) {
            // Claimed and then destroyed at once, so it leaves nothing behind, as the test above
            // shows.
            SingleInstance ended(folder.path());
            QVERIFY(ended.claim());
        } else if (left == QLatin1String("socket")) {
            QVERIFY(leaveSocketFile(path));
        } else {
            // A regular file at the socket path, where no socket was ever bound.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SingleInstance next(folder.path());
        // Whatever was left, next must both claim and answer a later launch.
        QVERIFY(next.claim());
        QSignalSpy activated(&next, &SingleInstance::activateRequested);
        QVERIFY(SingleInstance(folder.path()).activateRunningInstance());
        QTRY_COMPARE(activated.size(), 1);
    }

    void aSocketPathTooLongForTheSystem()
    {
        QTemporaryDir root;
        // A 100-character folder name makes the socket path longer than sun_path can hold.
        const QString folder = root.path() + u'/' + QString(100, u'f');
        QVERIFY(QDir().mkpath(folder));
        const QRegularExpression warning(
            QStringLiteral("^The socket for later launches cannot be used: its path is \\d+ bytes long"));
        QTest::ignoreMessage(QtWarningMsg, warning);
        SingleInstance first(folder);
        QVERIFY(first.claim()); // The lock is ours all the same.
        // No socket file is made for a path that would not fit.
        QVERIFY(!QFileInfo::exists(first.socketPath()));

        SingleInstance later(folder);
        // The lock alone still keeps a later launch from claiming.
        QVERIFY(!later.claim());
        QTest::ignoreMessage(QtWarningMsg, warning);
        // The later launch logs the same warning and reports that the request could not be
        // delivered.
        QVERIFY(!later.activateRunningInstance());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
