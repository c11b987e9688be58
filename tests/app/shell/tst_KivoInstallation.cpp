// kivo-test-env: x11
// kivo-test-env: keyring
#include "engine/Provider.h"
#include "engine/SettingsKeys.h"
#include "platform/AppIcons.h"
#include "platform/AutostartEntry.h"
#include "platform/DesktopEntry.h"
#include "support/CommandOutput.h"
#include "support/FakeProvider.h"
#include "support/KivoSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Where the kivo executable finds its network module, seen from outside as a user (or an attacker)
// would: a copy of the executable elsewhere, and an installation made by `cmake --install`. Both run
// under strace, which logs every file the process names.
constexpr int windowManagerTimeout = 60000;

namespace {

QString kivoWindow()
{
    return commandOutput(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                     QStringLiteral("^Kivo$")})
        .section(QLatin1Char('\n'), 0, 0);
}

// The process runs and is not a zombie waiting for its new parent to reap it.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z';
}

// An executable started under strace, with every file name it uses logged to a file.
class TracedKivo {
public:
    TracedKivo(const QString &executable, const QString &traceFile)
        : m_traceFile(traceFile)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(QDir::tempPath());
        m_process.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"),
                                                   QStringLiteral("-qq"), QStringLiteral("-e"),
                                                   QStringLiteral("trace=%file"), QStringLiteral("-o"), traceFile,
                                                   executable});
    }

    ~TracedKivo()
    {
        // Kivo ends, and strace with it.
        const qint64 pid = firstPid();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        if (!QTest::qWaitFor([pid] { return pid <= 0 || !isAlive(pid); }, 10000))
            qWarning("Kivo (pid %lld) did not end", pid);
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Kivo's output:\n" + output();
    }

    bool started() { return m_process.waitForStarted(10000); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

    // The log lines that name a file containing text.
    QStringList traceLinesNaming(const QString &text) const
    {
        QFile file(m_traceFile);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no trace)")};
        QStringList lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.contains(text.toUtf8()))
                lines.append(QString::fromUtf8(line));
        }
        return lines;
    }

private:
    // The pid of the program strace started: the first one its log names.
    qint64 firstPid() const
    {
        QFile file(m_traceFile);
        return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toLongLong() : 0;
    }

    QProcess m_process;
    QString m_traceFile;
    QString m_output;
};

// The module file names every traced line mentions, as quoted in the log.
QStringList moduleFilesNamed(const TracedKivo &kivo)
{
    QStringList files;
    for (const QString &line : kivo.traceLinesNaming(QStringLiteral(KIVO_NETWORK_MODULE))) {
        const qsizetype start = line.indexOf(QLatin1Char('"'));
        const qsizetype end = line.indexOf(QLatin1Char('"'), start + 1);
        const QString file = line.mid(start + 1, end - start - 1);
        if (!files.contains(file))
            files.append(file);
    }
    return files;
}

void type(const QString &text)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                            QStringLiteral("20"), text}),
             0);
}

void pressReturn()
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
}

QStringList contentsOf(const FakeProvider::Request &request)
{
    QStringList contents;
    for (const QJsonValue &message : request.json().value(QStringLiteral("messages")).toArray())
        contents.append(message.toObject().value(QStringLiteral("content")).toString());
    return contents;
}

}

class KivoInstallationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A copy of the executable in a folder of its own, without its module: it starts, says the module
    // is missing there, and never looks for it anywhere else (the build tree least of all).
    void aCopyWithoutItsModuleStartsAndSaysWhichModuleIsMissing()
    {
        QTemporaryDir folder;
        const QString executable = folder.filePath(QStringLiteral("kivo"));
        QVERIFY(QFile::copy(QStringLiteral(KIVO_BINARY), executable));
        QVERIFY(QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner));
        const QString module = folder.filePath(QStringLiteral(KIVO_NETWORK_MODULE));

        TracedKivo kivo(executable, folder.filePath(QStringLiteral("trace")));
        QVERIFY(kivo.started());
        QTRY_VERIFY_WITH_TIMEOUT(kivo.output().contains(QStringLiteral("Kivo's network module could not be loaded: ")),
                                 windowManagerTimeout);
        QVERIFY2(kivo.output().contains(QStringLiteral("Kivo's network module could not be loaded: %1 is missing.")
                                            .arg(module)),
                 qPrintable(kivo.output()));
        QVERIFY(kivo.isRunning());
        QVERIFY(!kivoWindow().isEmpty());

        QCOMPARE(moduleFilesNamed(kivo), QStringList{module});
        QCOMPARE(kivo.traceLinesNaming(QStringLiteral(KIVO_BUILD_DIR)), QStringList());
    }

    // `cmake --install` into a prefix whose name needs quoting: the desktop entry is valid, starts the
    // installed executable and shows the installed icon; the executable opens the module installed beside
    // it and chats with the provider.
    void anInstallationAppearsInTheMenuAndChats()
    {
        QTemporaryDir root;
        const QString prefix = root.filePath(QStringLiteral("Kivo $HOME 100%"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(KIVO_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(KIVO_BUILD_DIR), QStringLiteral("--prefix"), prefix});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());

        const QString executable = prefix + QStringLiteral("/bin/kivo");
        const QString entryFile = prefix + QStringLiteral("/share/applications/llc.brask.Kivo.desktop");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entryFile});
        QVERIFY(validate.waitForFinished(10000));
        const QByteArray complaints = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());

        // As the desktop's menu reads it: the entry under the prefix's data folder, its icon from hicolor.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(prefix + QStringLiteral("/share")));
        const auto entry = DesktopEntry::find(QStringLiteral("llc.brask.Kivo"));
        QVERIFY(entry);
        QCOMPARE(entry->name, QStringLiteral("Kivo"));
        QVERIFY(AppIcons::iconForBundleIdentifier(QStringLiteral("llc.brask.Kivo")));
        QFile entryText(entryFile);
        QVERIFY(entryText.open(QIODevice::ReadOnly));
        QVERIFY(entryText.readAll().contains(
            (QStringLiteral("\nExec=") + AutostartEntry::quotedExecArgument(executable) + QLatin1Char('\n')).toUtf8()));

        FakeProvider provider;
        const Provider configured{QUuid::createUuid(), QStringLiteral("Local"), provider.url(QStringLiteral("/v1")).toString(),
                                  true, {QStringLiteral("m")}, QStringLiteral("m")};
        writeKivoSettings(configured, QStringLiteral("sk-local"), {{SettingsKeys::launchAtLogin, true}});
        // "Launch at login" was switched on while Kivo ran from the build: the installed program takes the
        // login entry over when it starts.
        const QString autostartFile = AutostartEntry::defaultFilePath();
        AutostartEntry(autostartFile, QStringLiteral(KIVO_BINARY)).enable();
        provider.setDefaultAnswer(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi there."))}));

        TracedKivo kivo(executable, root.filePath(QStringLiteral("trace")));
        QVERIFY(kivo.started());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = kivoWindow()).isEmpty(), windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(commandOutput(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}), window,
                                  windowManagerTimeout);
        // Keys that come before the window has put the focus in its message field are lost, a few or all
        // of them: the first message is one key, typed and sent again until the provider hears it.
        QDeadlineTimer deadline(windowManagerTimeout);
        do {
            type(QStringLiteral("H"));
            pressReturn();
        } while (!QTest::qWaitFor([&] { return !provider.requests().isEmpty(); }, 10000) && !deadline.hasExpired());
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(contentsOf(provider.requests().first()).constLast(), QStringLiteral("H"));

        // The answer arrived: the next request carries it. Return sends once the answer has ended.
        type(QStringLiteral("Again"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (provider.requests().size() < 2)
                    pressReturn();
                return provider.requests().size() == 2;
            },
            windowManagerTimeout));
        QCOMPARE(contentsOf(provider.requests().at(1)).mid(contentsOf(provider.requests().first()).size() - 1),
                 (QStringList{QStringLiteral("H"), QStringLiteral("Hi there."), QStringLiteral("Again")}));

        const QString installedModule = prefix + QStringLiteral("/lib/kivo/" KIVO_NETWORK_MODULE);
        QVERIFY2(QFileInfo(installedModule).isFile(), qPrintable(installedModule));
        const QStringList modules = moduleFilesNamed(kivo);
        QVERIFY2(modules.contains(installedModule), qPrintable(modules.join(QLatin1Char('\n'))));
        for (const QString &file : modules)
            QVERIFY2(file.startsWith(installedModule), qPrintable(file));
        QCOMPARE(kivo.traceLinesNaming(QStringLiteral(KIVO_BUILD_DIR)), QStringList());
        QVERIFY(!kivo.output().contains(QStringLiteral("could not be loaded")));

        const QString installedExecutable = QFileInfo(executable).canonicalFilePath();
        QCOMPARE(installedExecutable, QFileInfo(prefix + QStringLiteral("/lib/kivo/kivo")).canonicalFilePath());
        QVERIFY(AutostartEntry(autostartFile, installedExecutable).isEnabled());
        QCOMPARE(AutostartEntry(autostartFile, installedExecutable).program(), installedExecutable);
    }
};

QTEST_MAIN(KivoInstallationTest)
#include "tst_KivoInstallation.moc"
