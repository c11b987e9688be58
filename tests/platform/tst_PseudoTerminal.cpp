/*
 * Checks PseudoTerminal::heldByProcessTree against a fake process table written under a temporary
 * folder, and against real child processes. The fake table gives each pid a stat line naming its
 * parent and an fd folder of symbolic links naming its open files. The cases expect true when the
 * process or one of its descendants holds a master (/dev/ptmx or /dev/pts/ptmx), false when none
 * does, and no answer when the process itself is absent or its files cannot be read. For real
 * processes, main re-runs this same binary with one of two arguments. The child then either opens
 * a master itself or starts a grandchild that does, and the test queries the child's pid.
 */
#include "platform/PseudoTerminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// These arguments make main run one of the helper roles below instead of the test suite;
// realProcesses passes them to a fresh copy of this binary.
constexpr auto holdArgument = "--hold-pseudo-terminal";
constexpr auto parentArgument = "--start-a-pseudo-terminal";

// A terminal emulator in miniature: holds a pseudo-terminal master until its input closes.
int holdPseudoTerminal()
{
    // O_NOCTTY keeps the new master from becoming this process's controlling terminal. Any failure
    // to open, grant or unlock ends the helper with status 1, so the parent never reads "ready".
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    // The test waits for this exact line before asking about the process tree, so it is flushed
    // now rather than when the process exits.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char byte;
    // Blocks until the test closes our stdin: read returns 0 at end of file, or -1 on error, and
    // either ends the wait and releases the master with the process.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

// An editor with a built-in terminal: the pseudo-terminal is held by a process it started.
int startPseudoTerminal(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess child;
    // ForwardedChannels passes the grandchild's "ready" line straight to this process's stdout,
    // which is the pipe the test reads, so the test hears when the grandchild holds the master.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(holdArgument)});
    if (!child.waitForStarted())
        return 1;
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    // Passing the end of input on lets the grandchild leave its loop, and waiting for it keeps it
    // from outliving this process.
    child.closeWriteChannel();
    child.waitForFinished();
    return 0;
}

// A process table of the given processes: pid → (parent, open files as link targets, or nothing
// when its open files cannot be read).
struct FakeProcess {
    qint64 pid;
    qint64 parent;
    // std::nullopt writes no fd folder at all, which the cases use for a process whose open files
    // cannot be read.
    std::optional<QStringList> files;
};

void writeTable(const QString &root, const QList<FakeProcess> &processes)
{
    for (const FakeProcess &process : processes) {
        const QString folder = QStringLiteral("%1/%2").arg(root).arg(process.pid);
        QDir().mkpath(folder);
        QFile stat(folder + QStringLiteral("/stat"));
        QVERIFY(stat.open(QIODevice::WriteOnly));
        // A command name with a space and a parenthesis, as the kernel may show it.
        stat.write(QStringLiteral("%1 (a (b) c) S %2 1 1 0 -1\n").arg(process.pid).arg(process.parent).toUtf8());
        if (!process.files)
            continue;
        // Links are numbered 0, 1, 2 in list order, like descriptors; a symbolic link's target
        // need not exist, so text such as "socket:[1234]" can be used.
        QDir().mkpath(folder + QStringLiteral("/fd"));
        int fd = 0;
        for (const QString &file : *process.files)
            QVERIFY(QFile::link(file, QStringLiteral("%1/fd/%2").arg(folder).arg(fd++)));
    }
}

} // namespace

class PseudoTerminalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whoHoldsAPseudoTerminal_data()
    {
        const QStringList plain = {"/dev/null", "/home/user/notes.txt", "socket:[1234]", "/dev/pts/3"};
        const QStringList master = plain + QStringList{"/dev/ptmx"};
        QTest::addColumn<QList<FakeProcess>>("table");
        QTest::addColumn<int>("expected"); // -1: cannot be told
        // In every row the process asked about is pid 100, the one whoHoldsAPseudoTerminal
        // queries.
        QTest::newRow("a terminal") << QList<FakeProcess>{{100, 1, master}} << 1;
        QTest::newRow("the master through devpts") << QList<FakeProcess>{{100, 1, QStringList{"/dev/pts/ptmx"}}} << 1;
        QTest::newRow("an editor") << QList<FakeProcess>{{100, 1, plain}} << 0;
        QTest::newRow("a built-in terminal in a helper")
            << QList<FakeProcess>{{100, 1, plain}, {101, 100, plain}, {102, 101, master}} << 1;
        // Pid 200 is not in 100's subtree, so its master and its child's do not count.
        QTest::newRow("another application's terminal")
            << QList<FakeProcess>{{100, 1, plain}, {200, 1, master}, {201, 200, master}} << 0;
        // An unreadable descendant is passed over and the answer is still false; only an
        // unreadable queried process gives no answer.
        QTest::newRow("a helper that cannot be read")
            << QList<FakeProcess>{{100, 1, plain}, {101, 100, std::nullopt}} << 0;
        QTest::newRow("a process that cannot be read") << QList<FakeProcess>{{100, 1, std::nullopt}} << -1;
        // The queried pid 100 is absent from the table.
        QTest::newRow("no such process") << QList<FakeProcess>{{200, 1, master}} << -1;
    }

    void whoHoldsAPseudoTerminal()
    {
        QFETCH(QList<FakeProcess>, table);
        QFETCH(int, expected);
        QTemporaryDir root;
        writeTable(root.path(), table);
        // The second argument points the lookup at the table written under the temporary folder.
        const std::optional<bool> held = PseudoTerminal::heldByProcessTree(100, root.path());
        QCOMPARE(held, expected < 0 ? std::nullopt : std::optional<bool>(expected == 1));
    }

    void realProcesses_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("holds it itself") << holdArgument;
        QTest::newRow("a process it started holds it") << parentArgument;
    }

    void realProcesses()
    {
        QFETCH(QString, mode);
        QProcess process;
        process.start(QCoreApplication::applicationFilePath(), {mode});
        QVERIFY(process.waitForStarted());
        // Waiting for the holder's "ready" makes sure the master is open before the query is made.
        QVERIFY(process.waitForReadyRead(10000));
        QCOMPARE(process.readLine(), QByteArray("ready\n"));
        QCOMPARE(PseudoTerminal::heldByProcessTree(process.processId()), std::optional<bool>(true));
        // Closing stdin ends the holder, and in the parent mode the intermediate process, which
        // passes the end on.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished());

        // This test holds none; a process that has ended cannot be told.
        QCOMPARE(PseudoTerminal::heldByProcessTree(QCoreApplication::applicationPid()), std::optional<bool>(false));
        QCOMPARE(PseudoTerminal::heldByProcessTree(process.processId()), std::nullopt);
        // Pid 0 is no process here, so it gives no answer either.
        QCOMPARE(PseudoTerminal::heldByProcessTree(0), std::nullopt);
    }
};

int main(int argc, char **argv)
{
    // The helper roles need no test setup; the check comes before any QCoreApplication is made, so
    // startPseudoTerminal can make its own.
    if (argc > 1 && qstrcmp(argv[1], holdArgument) == 0)
        return holdPseudoTerminal();
    if (argc > 1 && qstrcmp(argv[1], parentArgument) == 0)
        return startPseudoTerminal(argc, argv);
    QCoreApplication app(argc, argv);
    PseudoTerminalTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PseudoTerminal.moc"
