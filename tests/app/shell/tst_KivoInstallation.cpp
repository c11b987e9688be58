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
#include <QDirIterator>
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

    // Waits until the program has started and the window manager has made its window the active one
    // (a failed test when it does not in time).
    void awaitActiveWindow()
    {
        QVERIFY(m_process.waitForStarted(10000));
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = kivoWindow()).isEmpty(), windowManagerTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(commandOutput(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}),
                                  window, windowManagerTimeout);
    }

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

struct Run {
    int exitCode = -1;
    QString output;
};

// A program run to its end, its output and errors together.
Run runToEnd(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

Run install(const QString &prefix)
{
    return runToEnd(QStringLiteral(KIVO_CMAKE_COMMAND),
                    {QStringLiteral("--install"), QStringLiteral(KIVO_BUILD_DIR), QStringLiteral("--prefix"), prefix});
}

// Whether a binary carries a symbol table or debug information.
bool isStripped(const QString &file)
{
    const Run sections = runToEnd(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), file});
    return sections.exitCode == 0 && !sections.output.contains(QLatin1String(" .symtab "))
        && !sections.output.contains(QLatin1String(" .debug_"));
}

// Every file and folder under a folder, relative to it.
QStringList everythingUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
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
    // is missing there once a message is being written, and never looks for it anywhere else (the build
    // tree least of all).
    void aCopyWithoutItsModuleStartsAndSaysWhichModuleIsMissing()
    {
        QTemporaryDir folder;
        const QString executable = folder.filePath(QStringLiteral("kivo"));
        QVERIFY(QFile::copy(QStringLiteral(KIVO_BINARY), executable));
        QVERIFY(QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner));
        const QString module = folder.filePath(QStringLiteral(KIVO_NETWORK_MODULE));
        // A provider, so that a message can be written.
        FakeProvider provider;
        writeKivoSettings(Provider{QUuid::createUuid(), QStringLiteral("Local"), provider.url(QStringLiteral("/v1")).toString(),
                                   true, {QStringLiteral("m")}, QStringLiteral("m")},
                          QStringLiteral("sk-local"));

        TracedKivo kivo(executable, folder.filePath(QStringLiteral("trace")));
        kivo.awaitActiveWindow();
        if (QTest::currentTestFailed())
            return;
        // The module is opened when a message is first written (keys typed before the message field has the
        // focus are lost: typed again until it says so).
        QDeadlineTimer deadline(windowManagerTimeout);
        do {
            type(QStringLiteral("H"));
        } while (!QTest::qWaitFor(
                     [&] { return kivo.output().contains(QStringLiteral("Kivo's network module could not be loaded: ")); },
                     2000)
                 && !deadline.hasExpired());
        QVERIFY2(kivo.output().contains(QStringLiteral("Kivo's network module could not be loaded: %1 is missing.")
                                            .arg(module)),
                 qPrintable(kivo.output()));
        QVERIFY(kivo.isRunning());
        QVERIFY(!kivoWindow().isEmpty());

        QCOMPARE(moduleFilesNamed(kivo), QStringList{module});
        QCOMPARE(kivo.traceLinesNaming(QStringLiteral(KIVO_BUILD_DIR)), QStringList());
    }

    // A line break in the prefix cannot be written into the menu entry's Exec line: the installation
    // stops before it copies anything, and says why.
    void aPrefixTheMenuEntryCannotNameIsRefused()
    {
        QTemporaryDir root;
        const QString prefix = root.filePath(QStringLiteral("Kivo\nfolder"));
        const Run refused = install(prefix);
        QVERIFY2(refused.exitCode != 0, qPrintable(refused.output));
        // CMake wraps the message's lines.
        QVERIFY2(refused.output.simplified().contains(
                     QStringLiteral("Kivo cannot be installed into \"%1\": the prefix holds a line break or another "
                                    "control character, which the menu entry that starts Kivo cannot name. Nothing was "
                                    "installed; choose another prefix.")
                         .arg(root.filePath(QStringLiteral("Kivo\\nfolder")))),
                 qPrintable(refused.output));
        QVERIFY(!QFileInfo::exists(prefix));
    }

    // `cmake --install` into a prefix whose name needs quoting: the desktop entry is valid, GLib's launcher
    // (GNOME's menu) starts the installed executable from it, and it shows the installed icon; the
    // executable, stripped, opens the module installed beside it, chats with the provider and has the code of
    // the answer highlighted by the helper installed beside it.
    void anInstallationAppearsInTheMenuAndChats()
    {
        QTemporaryDir root;
        const QString prefix = root.filePath(QStringLiteral("Kivo $HOME 100%"));
        const Run installed = install(prefix);
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));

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
        // Quoted with $ escaped (and that backslash escaped again), % doubled; GLib looks the program up
        // before it expands %%, so env is the program it finds.
        const QByteArray exec = QStringLiteral("\nExec=env \"%1/Kivo \\\\$HOME 100%%/bin/kivo\"\n").arg(root.path()).toUtf8();
        QVERIFY2(entryText.readAll().contains(exec), exec.constData());

        const QString installedExecutable = QFileInfo(executable).canonicalFilePath();
        const QString installedModule = prefix + QStringLiteral("/lib/kivo/" KIVO_NETWORK_MODULE);
        QVERIFY2(isStripped(installedExecutable), qPrintable(installedExecutable));
        QVERIFY2(isStripped(installedModule), qPrintable(installedModule));
        const QString installedHelper = prefix + QStringLiteral("/lib/kivo/" KIVO_KEYRING_HELPER);
        QVERIFY2(isStripped(installedHelper), qPrintable(installedHelper));

        // Started from a desktop entry by GLib, as GNOME's menu (and its session, at login) does: the installed
        // program opens its window. Its output goes to a file, as a desktop session's goes to the journal: the
        // program outlives gio.
        const auto startedFromEntryByGLib = [&root, &installedExecutable](const QString &desktopFile) {
            QProcess gio;
            const QString launchLog = root.filePath(QStringLiteral("launched.log"));
            gio.setStandardOutputFile(launchLog);
            gio.setStandardErrorFile(launchLog, QIODevice::Append);
            gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), desktopFile});
            QVERIFY(gio.waitForFinished(30000));
            QFile log(launchLog);
            QVERIFY2(gio.exitCode() == 0, log.open(QIODevice::ReadOnly) ? log.readAll().constData() : "");
            qint64 launchedPid = 0;
            const auto launchedProgram = [&launchedPid] {
                const QString window = kivoWindow();
                launchedPid = window.isEmpty()
                    ? 0
                    : commandOutput(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}).toLongLong();
                return launchedPid > 0 ? QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(launchedPid)) : QString();
            };
            QTRY_COMPARE_WITH_TIMEOUT(launchedProgram(), installedExecutable, windowManagerTimeout);
            ::kill(pid_t(launchedPid), SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!isAlive(launchedPid) && kivoWindow().isEmpty(), windowManagerTimeout);
        };
        startedFromEntryByGLib(entryFile);
        if (QTest::currentTestFailed())
            return;

        FakeProvider provider;
        const Provider configured{QUuid::createUuid(), QStringLiteral("Local"), provider.url(QStringLiteral("/v1")).toString(),
                                  true, {QStringLiteral("m")}, QStringLiteral("m")};
        writeKivoSettings(configured, QStringLiteral("sk-local"), {{SettingsKeys::launchAtLogin, true}});
        // "Launch at login" was switched on while Kivo ran from the build: the installed program takes the
        // login entry over when it starts.
        const QString autostartFile = AutostartEntry::defaultFilePath();
        AutostartEntry(autostartFile, QStringLiteral(KIVO_BINARY)).enable();
        // With a code block: the installed helper highlights it.
        const QString answer = QStringLiteral("Hi there.\n\n```python\nprint(1)\n```");
        provider.setDefaultAnswer(FakeProvider::Answer::sse({FakeProvider::chunkLine(answer)}));

        {
            TracedKivo kivo(executable, root.filePath(QStringLiteral("trace")));
            kivo.awaitActiveWindow();
            if (QTest::currentTestFailed())
                return;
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
                     (QStringList{QStringLiteral("H"), answer, QStringLiteral("Again")}));

            QVERIFY2(QFileInfo(installedModule).isFile(), qPrintable(installedModule));
            const QStringList modules = moduleFilesNamed(kivo);
            QVERIFY2(modules.contains(installedModule), qPrintable(modules.join(QLatin1Char('\n'))));
            for (const QString &file : modules)
                QVERIFY2(file.startsWith(installedModule), qPrintable(file));
            // The list of the module's libraries was installed beside it, and read before it was opened.
            const QString installedList = prefix + QStringLiteral("/lib/kivo/" KIVO_NETWORK_MODULE_DEPENDENCIES);
            QVERIFY2(!kivo.traceLinesNaming(QStringLiteral("\"%1\"").arg(installedList)).isEmpty(), qPrintable(installedList));
            const QString installedHighlighter = prefix + QStringLiteral("/lib/kivo/kivo-highlight");
            QVERIFY2(isStripped(installedHighlighter), qPrintable(installedHighlighter));
            QTRY_VERIFY_WITH_TIMEOUT(!kivo.traceLinesNaming(QStringLiteral("execve(\"%1\"").arg(installedHighlighter)).isEmpty(),
                                     windowManagerTimeout);
            QCOMPARE(kivo.traceLinesNaming(QStringLiteral(KIVO_BUILD_DIR)), QStringList());
            QVERIFY(!kivo.output().contains(QStringLiteral("could not be loaded")));
            QVERIFY(!kivo.output().contains(QStringLiteral("highlighting helper")));
            // The key was read by the keyring helper installed beside the executable.
            const QStringList helperLines = kivo.traceLinesNaming(QStringLiteral(KIVO_KEYRING_HELPER));
            QVERIFY2(helperLines.filter(QStringLiteral("execve(\"%1\"").arg(installedHelper)).size() >= 1,
                     qPrintable(helperLines.join(QLatin1Char('\n'))));
            QVERIFY(!kivo.output().contains(QStringLiteral("keyring helper")));

            QCOMPARE(installedExecutable, QFileInfo(prefix + QStringLiteral("/lib/kivo/kivo")).canonicalFilePath());
            QVERIFY(AutostartEntry(autostartFile, installedExecutable).isEnabled());
            QCOMPARE(AutostartEntry(autostartFile, installedExecutable).program(), installedExecutable);
        }

        // The login entry the installed program wrote starts it, % in its path and all.
        startedFromEntryByGLib(autostartFile);
    }

    // scripts/uninstall.sh removes what the installation put there, the folders it created (and only
    // those) and the user's login entry when it starts the removed program (also through env, for a path
    // holding %), not one that starts another.
    void uninstallingLeavesNoFileAndNoFolderOfKivo_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("loginEntryStartsIt");
        QTest::newRow("the login entry starts it") << "home" << true;
        QTest::newRow("the login entry starts it, % in its path") << "home 100%" << true;
        QTest::newRow("the login entry starts another program") << "home" << false;
    }

    void uninstallingLeavesNoFileAndNoFolderOfKivo()
    {
        QFETCH(QString, home);
        QFETCH(bool, loginEntryStartsIt);
        QTemporaryDir root;
        const QString prefix = root.filePath(home + QStringLiteral("/.local"));
        // The user's own menu entries were there before.
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
        QFile own(prefix + QStringLiteral("/share/applications/own.desktop"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();
        const Run installed = install(prefix);
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));
        QVERIFY(everythingUnder(prefix).contains(QStringLiteral("lib/kivo/kivo")));

        const QString autostartFile = AutostartEntry::defaultFilePath();
        const QString program = loginEntryStartsIt
            ? QFileInfo(prefix + QStringLiteral("/bin/kivo")).canonicalFilePath()
            : QStringLiteral(KIVO_BINARY);
        AutostartEntry(autostartFile, program).enable();

        const Run uninstalled = runToEnd(QStringLiteral(KIVO_SOURCE_DIR "/scripts/uninstall.sh"),
                                         {QStringLiteral(KIVO_BUILD_DIR)});
        QVERIFY2(uninstalled.exitCode == 0, qPrintable(uninstalled.output));
        QCOMPARE(everythingUnder(prefix),
                 (QStringList{QStringLiteral("share"), QStringLiteral("share/applications"),
                              QStringLiteral("share/applications/own.desktop")}));
        QCOMPARE(QFileInfo::exists(autostartFile), !loginEntryStartsIt);
        QFile::remove(autostartFile);
    }
};

QTEST_MAIN(KivoInstallationTest)
#include "tst_KivoInstallation.moc"
