/*
 * Checks AutostartEntry, which creates, reads, updates and removes a login-start desktop entry for
 * a program at a given path. Each test builds its file in a QTemporaryDir, makes an AutostartEntry
 * on that path and calls enable, disable, state, program or updateProgram, then compares the file
 * byte for byte wherever the user's own lines must survive. A generated entry is checked three
 * ways: by desktop-file-validate when it is installed, by running its unescaped Exec line in
 * /bin/sh, and by gio launch. When the file cannot be written, the calls throw AutostartError.
 */
#include "platform/AutostartEntry.h"
#include "platform/AutostartError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The Exec value as a shell sees it once the desktop file's string escapes are undone; the
// quoting rules inside are those of the shell's double quotes.
QString unescapeValue(const QString &value)
{
    // Undoes one level of backslash escapes: \n and \t become control characters, any other
    // escaped character stands for itself, and a backslash at the very end is kept; then each %%
    // becomes %. Example: the value "a\\\\b 5%%" becomes "a\\b 5%", which double quotes in the
    // shell read as a\b.
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('t') ? QChar(u'\t') : next;
        } else {
            out += value.at(i);
        }
    }
    return out.replace(QLatin1String("%%"), QLatin1String("%"));
}

// Returns the first line starting with Exec= in any group, or an empty string when the file cannot
// be read or has none.
QString execLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

// An empty result stands both for an unreadable file and for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The script only touches the marker, so the marker's presence shows that the program itself ran;
// owner-only read, write and execute make it runnable.
void writeScript(const QString &path, const QString &marker)
{
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

}

class AutostartEntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void livesInTheUsersAutostartFolder()
    {
        // The expected path is built from XDG_CONFIG_HOME as the test's environment sets it, plus
        // the fixed autostart file name.
        QCOMPARE(AutostartEntry::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/llc.brask.Kivo.desktop"));
    }

    void writesAValidEntryWhoseExecRuns_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain") << "bin";
        QTest::newRow("space") << "My Apps";
        // Every character with a meaning inside shell double quotes, plus a single quote and %, so
        // the Exec quoting is tested both as a desktop-file value and as shell text.
        QTest::newRow("shell characters") << "a$b`c\"d\\e%f'g";
        // % starts a field code in Exec, so each one must be written %% and never read as %u.
        QTest::newRow("percent signs") << "Kivo 100% %u %%";
    }

    // The entry is valid, a shell runs its Exec line, and GLib (GNOME's session starts login entries
    // through it) starts the program from it.
    void writesAValidEntryWhoseExecRuns()
    {
        QFETCH(QString, folderName);
        QTemporaryDir root;
        const QString folder = root.filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/kivo");
        const QString marker = root.filePath(QStringLiteral("started"));
        writeScript(program, marker);

        // The autostart folder does not exist yet, so the entry starts absent and enable has to
        // create the folder.
        const AutostartEntry entry(root.filePath(QStringLiteral("autostart/llc.brask.Kivo.desktop")), program);
        QVERIFY(!entry.isEnabled());
        entry.enable();
        QVERIFY(entry.isEnabled());
        QCOMPARE(entry.program(), program);

        // Validation runs only when desktop-file-validate is installed; any output from it,
        // warnings included, fails the row.
        if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
            QProcess validate;
            validate.start(QStringLiteral("desktop-file-validate"), {entry.filePath()});
            QVERIFY(validate.waitForFinished());
            QCOMPARE(QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError()), QString());
            QCOMPARE(validate.exitCode(), 0);
        }

        QProcess shell;
        // The Exec value is unescaped as a desktop file reader would and given to sh -c; only the
        // script can create the marker.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), unescapeValue(execLine(entry.filePath()))});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(shell.exitCode(), 0);
        QVERIFY(QFile::exists(marker));

        // The marker is removed so that only the gio launch can create it again.
        QVERIFY(QFile::remove(marker));
        QProcess gio;
        gio.setProcessChannelMode(QProcess::MergedChannels);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry.filePath()});
        QVERIFY(gio.waitForFinished(30000));
        // On failure, gio's merged output becomes the message.
        QVERIFY2(gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0, gio.readAll().constData());
        // gio returns once the program is started; the script then leaves its mark.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    }

    void disableRemovesTheEntry()
    {
        QTemporaryDir root;
        const AutostartEntry entry(root.filePath(QStringLiteral("autostart/k.desktop")), QStringLiteral("/usr/bin/kivo"));
        // Disabling an entry that does not exist must not throw, and enabling after disabling must
        // create the file again.
        entry.disable();
        entry.enable();
        entry.disable();
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!entry.isEnabled());
    }

    // What the desktop's startup settings write into an entry to turn it off, and entries that are on.
    void theDesktopsOwnKeysTurnAnEntryOff_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<AutostartEntry::State>("state");
        // Only keys in the main group count: spaces around = do not matter, the last
        // X-GNOME-Autostart-enabled wins, and Hidden in an action group is ignored.
        QTest::newRow("Hidden=true") << QByteArray("Hidden=true\n") << AutostartEntry::State::TurnedOff;
        QTest::newRow("Hidden = true") << QByteArray("Hidden = true\n") << AutostartEntry::State::TurnedOff;
        QTest::newRow("X-GNOME-Autostart-enabled=false")
            << QByteArray("X-GNOME-Autostart-enabled=false\n") << AutostartEntry::State::TurnedOff;
        QTest::newRow("Hidden=false") << QByteArray("Hidden=false\n") << AutostartEntry::State::On;
        QTest::newRow("enabled again last") << QByteArray("X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n")
                                            << AutostartEntry::State::On;
        QTest::newRow("in another group") << QByteArray("[Desktop Action x]\nHidden=true\n") << AutostartEntry::State::On;
        // No extra keys: the entry is On even though its Exec names a program other than the one
        // given to the constructor.
        QTest::newRow("another program") << QByteArray() << AutostartEntry::State::On;
    }

    void theDesktopsOwnKeysTurnAnEntryOff()
    {
        QFETCH(QByteArray, keys);
        QFETCH(AutostartEntry::State, state);
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("k.desktop"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Kivo\nExec=/opt/old/kivo\n" + keys);
        file.close();
        const AutostartEntry entry(path, QStringLiteral("/usr/bin/kivo"));
        QCOMPARE(entry.state(), state);
        QCOMPARE(entry.isEnabled(), state == AutostartEntry::State::On);
        // program() comes from Exec, not from the constructor's argument.
        QCOMPARE(entry.program(), QStringLiteral("/opt/old/kivo"));
        // A path with no file gives Absent; this constructor takes the path alone.
        QCOMPARE(AutostartEntry(root.filePath(QStringLiteral("none.desktop"))).state(), AutostartEntry::State::Absent);
    }

    // An entry edited by hand: when only the program moved, Exec's program changes and every other
    // key, argument and line stays as written; a program of another name is the user's own. A program
    // whose path holds % is started through env (GLib would not find it), and env goes again once the
    // program has moved to a path without one.
    void onlyTheProgramIsUpdated_data()
    {
        QTest::addColumn<QString>("programFolder"); // where the program is now
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("updated"); // empty: left as it is
        // The rows name /usr/lib/kivo/kivo, /opt/old/kivo and /home/me/My Apps/kivo; the test body
        // replaces each with a script under its temporary folder before comparing.
        const QString ours = AutostartEntry::quotedExecArgument(QStringLiteral("/usr/lib/kivo/kivo"));
        QTest::newRow("moved, with arguments")
            << "lib" << "/opt/old/kivo --minimized %U" << ours + QStringLiteral(" --minimized %U");
        QTest::newRow("moved, quoted")
            << "lib" << "\"/home/me/My Apps/kivo\" --name \"a b\"" << ours + QStringLiteral(" --name \"a b\"");
        QTest::newRow("gone") << "lib" << "/nowhere/kivo" << ours;
        // A bare name is looked up in PATH, so it is not taken for a moved program.
        QTest::newRow("a name looked up in the PATH") << "lib" << "kivo --x" << QString();
        QTest::newRow("the same program") << "lib" << "/usr/lib/kivo/kivo --x" << QString();
        // Exec starts with a program of another name, so the whole line is the user's and stays.
        QTest::newRow("a wrapper of the user's") << "lib" << "/bin/sh -c \"sleep 20; exec kivo\"" << QString();
        QTest::newRow("env with a variable, the user's") << "lib" << "env GDK_SCALE=2 /opt/old/kivo" << QString();
        // The new path holds %, so Exec starts it through env, and each % in the quoted path is
        // written %%.
        QTest::newRow("moved into a folder holding %")
            << "Kivo 100%" << "/opt/old/kivo --x" << "env \"/usr/lib/kivo/kivo\" --x";
        // The old path needed env; the new one has no %, so env is dropped along with the old
        // path.
        QTest::newRow("moved out of a folder holding %")
            << "lib" << "env \"/opt/Kivo 100%%/kivo\" --x" << ours + QStringLiteral(" --x");
        QTest::newRow("the same program, in a folder holding %")
            << "Kivo 100%" << "env \"/usr/lib/kivo/kivo\" --x" << QString();
    }

    void onlyTheProgramIsUpdated()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, exec);
        QFETCH(QString, updated);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(programFolder)));
        const QString program = root.filePath(programFolder + QStringLiteral("/kivo"));
        writeScript(program, root.filePath(QStringLiteral("unused")));
        // The programs the rows name, under the test's own folder; a % in an Exec line is written %%.
        const QString written = QString(program).replace(QLatin1Char('%'), QLatin1String("%%"));
        exec.replace(QLatin1String("/usr/lib/kivo/kivo"), written);
        updated.replace(QLatin1String("/usr/lib/kivo/kivo"), written);
        if (exec.startsWith(QLatin1String("\"/home/me/My Apps/kivo\""))) {
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("My Apps"))));
            const QString old = root.filePath(QStringLiteral("My Apps/kivo"));
            writeScript(old, root.filePath(QStringLiteral("unused")));
            exec.replace(QLatin1String("/home/me/My Apps/kivo"), old);
        }
        // The old program is made to exist as well, so these rows show that the update does not
        // depend on the old file being gone; the "gone" row covers a missing one.
        if (exec.startsWith(QLatin1String("/opt/old/kivo"))) {
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("opt"))));
            const QString old = root.filePath(QStringLiteral("opt/kivo"));
            writeScript(old, root.filePath(QStringLiteral("unused")));
            exec.replace(QLatin1String("/opt/old/kivo"), old);
        }
        const QString path = root.filePath(QStringLiteral("k.desktop"));
        // A leading comment, keys after Exec, a blank line and an action group with its own Exec
        // must all come back unchanged; only the main group's Exec line may differ.
        const QByteArray before = "# mine\n[Desktop Entry]\nType=Application\nName=Kivo\nExec=" + exec.toUtf8()
                                  + "\nX-GNOME-Autostart-Delay=10\nX-Mine=kept\n\n[Desktop Action x]\nExec=other\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();

        const AutostartEntry entry(path, program);
        // updateProgram returns whether it rewrote the file, which happens for exactly the rows
        // that give an updated line.
        QCOMPARE(entry.updateProgram(), !updated.isEmpty());
        QByteArray expected = before;
        if (!updated.isEmpty())
            expected.replace("Exec=" + exec.toUtf8() + "\n", "Exec=" + updated.toUtf8() + "\n");
        QCOMPARE(QString::fromUtf8(readAll(path)), QString::fromUtf8(expected));
        if (!updated.isEmpty())
            QCOMPARE(entry.program(), program);
        // No off key is written, so the entry stays on whether or not it was updated.
        QVERIFY(entry.isEnabled());
    }

    // Turning the switch on in Kivo turns a turned-off entry on again by its own keys, with the user's
    // arguments and delay kept.
    void enablingATurnedOffEntryKeepsItsKeys()
    {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("k.desktop"));
        const QByteArray before = "[Desktop Entry]\nType=Application\nExec=/usr/bin/kivo --minimized\nHidden=true\n"
                                  "X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-Delay=10\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        const AutostartEntry entry(path, QStringLiteral("/usr/bin/kivo"));
        QCOMPARE(entry.state(), AutostartEntry::State::TurnedOff);
        entry.enable();
        QCOMPARE(entry.state(), AutostartEntry::State::On);
        // enable sets both off keys to their on values in place, adding no lines, and keeps Exec's
        // --minimized and the delay.
        QCOMPARE(readAll(path), QByteArray("[Desktop Entry]\nType=Application\nExec=/usr/bin/kivo --minimized\nHidden=false\n"
                                           "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=10\n"));
    }

    void aReadOnlyFolderFails()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir().mkpath(folder));
        const AutostartEntry entry(folder + QStringLiteral("/k.desktop"), QStringLiteral("/usr/bin/kivo"));
        // The entry is created while the folder is still writable, so there is a file to act on.
        entry.enable();
        // Turned off by the desktop: turning it on again has to write.
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        // Read and execute only: the folder can still be listed and its file read, but no file in
        // it can be created, replaced or removed.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // disable must remove the file, which the read-only folder refuses, so it throws.
        QVERIFY_THROWS_EXCEPTION(AutostartError, entry.disable());
        try {
            entry.enable();
            QFAIL("enable succeeded in a read-only folder");
        } catch (const AutostartError &error) {
            // The error's description names the folder as read-only.
            QVERIFY(error.description().contains(QStringLiteral("read-only")));
        }
        // Write access is restored so that QTemporaryDir can delete the folder.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aFileInPlaceOfTheFolderFails()
    {
        QTemporaryDir root;
        // A plain file named autostart stands where the folder belongs, so enable cannot create
        // autostart/k.desktop and must throw.
        QFile blocker(root.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const AutostartEntry entry(root.filePath(QStringLiteral("autostart/k.desktop")), QStringLiteral("/usr/bin/kivo"));
        QVERIFY_THROWS_EXCEPTION(AutostartError, entry.enable());
    }
};

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_AutostartEntry.moc"
