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
        QCOMPARE(AutostartEntry::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/llc.brask.Kivo.desktop"));
    }

    void writesAValidEntryWhoseExecRuns_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("plain") << "bin";
        QTest::newRow("space") << "My Apps";
        QTest::newRow("shell characters") << "a$b`c\"d\\e%f'g";
    }

    void writesAValidEntryWhoseExecRuns()
    {
        QFETCH(QString, folderName);
        QTemporaryDir root;
        const QString folder = root.filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/kivo");
        const QString marker = root.filePath(QStringLiteral("started"));
        writeScript(program, marker);

        const AutostartEntry entry(root.filePath(QStringLiteral("autostart/llc.brask.Kivo.desktop")), program);
        QVERIFY(!entry.isEnabled());
        entry.enable();
        QVERIFY(entry.isEnabled());

        if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
            QProcess validate;
            validate.start(QStringLiteral("desktop-file-validate"), {entry.filePath()});
            QVERIFY(validate.waitForFinished());
            QCOMPARE(QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError()), QString());
            QCOMPARE(validate.exitCode(), 0);
        }

        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), unescapeValue(execLine(entry.filePath()))});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(shell.exitCode(), 0);
        QVERIFY(QFile::exists(marker));
    }

    void disableRemovesTheEntry()
    {
        QTemporaryDir root;
        const AutostartEntry entry(root.filePath(QStringLiteral("autostart/k.desktop")), QStringLiteral("/usr/bin/kivo"));
        entry.disable();
        entry.enable();
        entry.disable();
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!entry.isEnabled());
    }

    void anEntryForAnotherProgramOrHiddenIsNotEnabled()
    {
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("k.desktop"));
        AutostartEntry(path, QStringLiteral("/opt/old/kivo")).enable();
        QVERIFY(!AutostartEntry(path, QStringLiteral("/usr/bin/kivo")).isEnabled());

        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QVERIFY(!AutostartEntry(path, QStringLiteral("/opt/old/kivo")).isEnabled());
    }

    void aReadOnlyFolderFails()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir().mkpath(folder));
        const AutostartEntry entry(folder + QStringLiteral("/k.desktop"), QStringLiteral("/usr/bin/kivo"));
        entry.enable();
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY_THROWS_EXCEPTION(AutostartError, entry.disable());
        try {
            entry.enable();
            QFAIL("enable succeeded in a read-only folder");
        } catch (const AutostartError &error) {
            QVERIFY(error.description().contains(QStringLiteral("read-only")));
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aFileInPlaceOfTheFolderFails()
    {
        QTemporaryDir root;
        QFile blocker(root.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const AutostartEntry entry(root.filePath(QStringLiteral("autostart/k.desktop")), QStringLiteral("/usr/bin/kivo"));
        QVERIFY_THROWS_EXCEPTION(AutostartError, entry.enable());
    }
};

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_AutostartEntry.moc"
