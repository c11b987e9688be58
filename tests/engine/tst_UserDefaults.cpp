#include "engine/SettingsFileFormat.h"
#include "engine/UserDefaults.h"
#include "platform/AtomicFile.h"
#include "support/SmallDisk.h"

#include <QDateTime>
#include <QLockFile>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

static const bool privateMounts = SmallDisk::enterPrivateMounts();

namespace {

using Values = QMap<QString, QVariant>;

// The file QSettings itself writes for these values.
QByteArray writtenByQSettings(const Values &values)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference.conf"));
    {
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    return SmallDisk::contents(path);
}

// What QSettings reads from these bytes.
Values readByQSettings(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    Values values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Settings big enough that a rewrite needs more room than a nearly full disk has.
Values largeSettings()
{
    QByteArray providers = "[";
    for (int i = 0; i < 400; ++i)
        providers += "{\"name\":\"Provider " + QByteArray::number(i) + "\",\"baseURL\":\"https://example.invalid/v1\"},";
    providers += "{}]";
    return {{QStringLiteral("kivo.providers"), providers},
            {QStringLiteral("kivo.selectedProvider"), QStringLiteral("8A4C8B7E-0000-4000-8000-000000000001")},
            {QStringLiteral("kivo.lastSelectedSettingsTab"), QStringLiteral("Providers")},
            {QStringLiteral("kivo.enableWindowHover"), QStringLiteral("false")}};
}

// This test's own program, started again as another process that uses a settings file.
constexpr auto writerArgument = "--writer";       // path, prefix, count: sets count keys of its own
constexpr auto saverArgument = "--saver";         // path: saves one generation after another until killed
constexpr auto lockHolderArgument = "--hold-lock"; // path: takes the file's lock and waits to be killed

constexpr int savedKeys = 40;

int runWriter(const QString &path, const QString &prefix, int count)
{
    UserDefaults defaults(path);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        if (!defaults.setString(prefix + QString::number(i), QStringLiteral("written by ") + prefix))
            ++failures;
    }
    return failures;
}

// Every save writes all keys with the same generation: a file that holds two generations, or fewer
// keys, was cut short.
int runSaver(const QString &path)
{
    UserDefaults defaults(path);
    for (int generation = 1;; ++generation) {
        QList<UserDefaults::Change> changes;
        for (int i = 0; i < savedKeys; ++i)
            changes.append({QStringLiteral("key%1").arg(i), QStringLiteral("generation %1").arg(generation)});
        if (!defaults.writeNow(changes))
            return 1;
        if (generation == 1) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}

int runLockHolder(const QString &path)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    // The saver killed last may have been killed as it made its lock file, leaving one that names no
    // holder; QLockFile takes that for someone's until it is 30 s old. Nobody holds it now.
    if (!lock.tryLock(0) && !(lock.removeStaleLockFile() && lock.tryLock(0)))
        return 1;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(5));
    return 0;
}

// The file's mode bits (owner, group, others), whoever asks.
QFileDevice::Permissions modeOf(const QString &path)
{
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}

class UserDefaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storesInTheConfigFolder()
    {
        const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kivo/Kivo.conf");
        QCOMPARE(UserDefaults::standard().fileName(), expected);
        UserDefaults::standard().setString(QStringLiteral("probe"), QStringLiteral("x"));
        UserDefaults::standard().sync();
        QVERIFY(QFile::exists(expected));
    }

    void typedReadsSurviveAReload()
    {
        const QString path = QDir::temp().filePath(QStringLiteral("kivo-defaults-test.conf"));
        QFile::remove(path);
        {
            UserDefaults defaults(path);
            defaults.setBool(QStringLiteral("flag"), true);
            defaults.setBool(QStringLiteral("off"), false);
            defaults.setString(QStringLiteral("text"), QStringLiteral("hello, world"));
            defaults.setData(QStringLiteral("blob"), QByteArray("[{\"a\":1}]"));
            defaults.sync();
        }
        UserDefaults defaults(path);
        QVERIFY(defaults.boolValue(QStringLiteral("flag")));
        QVERIFY(!defaults.boolValue(QStringLiteral("off")));
        QVERIFY(!defaults.boolValue(QStringLiteral("missing")));
        QVERIFY(!defaults.boolValue(QStringLiteral("text")));
        QCOMPARE(defaults.string(QStringLiteral("text")), QStringLiteral("hello, world"));
        QCOMPARE(defaults.data(QStringLiteral("blob")), QByteArray("[{\"a\":1}]"));
        // A data value stored as text reads as absent, and the other way round.
        QVERIFY(!defaults.data(QStringLiteral("text")));
        QVERIFY(!defaults.string(QStringLiteral("blob")));
        QVERIFY(!defaults.string(QStringLiteral("missing")));
        QFile::remove(path);
    }

    void announcesEveryChange()
    {
        UserDefaults defaults(QDir::temp().filePath(QStringLiteral("kivo-defaults-signal.conf")));
        QSignalSpy spy(&defaults, &UserDefaults::changed);
        defaults.setBool(QStringLiteral("a"), true);
        defaults.remove(QStringLiteral("a"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("a"));
        QVERIFY(!defaults.contains(QStringLiteral("a")));
    }

    // The file is written in QSettings' own form, byte for byte, and QSettings reads every value back.
    void writesTheFileQSettingsWrites_data()
    {
        QTest::addColumn<Values>("values");
        QTest::newRow("text") << Values{{"kivo.highlightTheme", "atom-one"}, {"empty", ""}};
        QTest::newRow("text that needs quotes or escapes")
            << Values{{"a", "hello, world"}, {"b", " padded "}, {"c", "x=y;z"}, {"d", "say \"hi\"\\ now"},
                      {"e", "line\nbreak\ttab\r\a\b\f\v"}, {"f", QString::fromUtf8("nul\0" "1 inside", 12)}};
        QTest::newRow("text starting with @") << Values{{"a", "@ByteArray(not data)"}, {"b", "@@"}, {"c", "@"}};
        QTest::newRow("non-ASCII text")
            << Values{{"a", QString::fromUtf8("Grüße, 中文 and 😀")}, {"b", QString::fromUtf8("\x7f\xc2\x80\xc3\xbf")}};
        QTest::newRow("control characters before digits") << Values{{"a", QString::fromUtf8("\x01" "12\x1f" "af")}};
        QTest::newRow("Booleans") << Values{{"kivo.hideDockIcon", true}, {"kivo.hideMenuBarIcon", false}};
        QTest::newRow("data") << Values{{"kivo.providers", QByteArray("[{\"name\":\"A, B = C; D\"}]")},
                                        {"every byte", everyByte()},
                                        {"none", QByteArray()},
                                        {"utf-8", QString::fromUtf8("naïve 😀").toUtf8()}};
        QTest::newRow("lists") << Values{{"empty", QStringList()},
                                         {"one", QStringList{"only"}},
                                         {"two", QStringList{"a, b", "@c"}},
                                         {"variants", QVariantList{1, "x", QByteArray("y")}}};
        QTest::newRow("numbers") << Values{{"int", 42}, {"negative", -7}, {"double", 0.1}, {"big", Q_INT64_C(1) << 40}};
        QTest::newRow("other types") << Values{{"rect", QRect(1, 2, 3, 4)},
                                               {"size", QSize(5, 6)},
                                               {"point", QPoint(-7, 8)},
                                               {"time", QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC)},
                                               {"map", QVariantMap{{"k", "v"}}}};
        QTest::newRow("keys") << Values{{"KeyboardShortcuts_toggleApp", "Ctrl+Alt+K"},
                                        {"with space", "1"},
                                        {QString::fromUtf8("ümlaut"), "2"},
                                        {QString::fromUtf8("中"), "3"},
                                        {"per%cent", "4"}};
        QTest::newRow("groups") << Values{{"top", "1"},
                                          {"group/key", "2"},
                                          {"group/deeper/key", "3"},
                                          {"another group/k", "4"},
                                          {"General/x", "5"},
                                          {"Alpha/y", "6"}};
    }
    void writesTheFileQSettingsWrites()
    {
        QFETCH(Values, values);
        const QByteArray ours = SettingsFileFormat::serialize(values);
        QCOMPARE(ours, writtenByQSettings(values));
        const Values read = readByQSettings(ours);
        QCOMPARE(read.keys(), values.keys());
        // Booleans and numbers come back as their text, as from any file QSettings wrote.
        QCOMPARE(read, readByQSettings(writtenByQSettings(values)));
    }

    // A file QSettings wrote, with keys this version never heard of: a change rewrites it with every other
    // key as it was.
    void keepsEveryOtherKeyOfAnExistingFile()
    {
        const Values existing{{"kivo.providers", QByteArray("[{\"name\":\"A\"}]")},
                              {"kivo.selectedProvider", "A-ID"},
                              {"kivo.hideDockIcon", true},
                              {"unknown/nested", QStringList{"x", "y"}},
                              {"unknown.rect", QRect(1, 2, 3, 4)},
                              {"unknown.text", QString::fromUtf8("Grüße \"quoted\", ;=")}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kivo.conf"));
        {
            QSettings settings(path, QSettings::IniFormat);
            for (auto it = existing.cbegin(); it != existing.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        UserDefaults defaults(path);
        QCOMPARE(defaults.data(QStringLiteral("kivo.providers")), QByteArray("[{\"name\":\"A\"}]"));
        QVERIFY(defaults.boolValue(QStringLiteral("kivo.hideDockIcon")));
        QVERIFY(defaults.setString(QStringLiteral("kivo.lastSelectedSettingsTab"), QStringLiteral("UI")));
        Values expected = existing;
        expected.insert(QStringLiteral("kivo.lastSelectedSettingsTab"), QStringLiteral("UI"));
        QCOMPARE(SmallDisk::contents(path), writtenByQSettings(expected));
        // And a value set to what it holds writes nothing.
        const AtomicFile::Stamp before = AtomicFile::stamp(path);
        QVERIFY(defaults.setString(QStringLiteral("kivo.lastSelectedSettingsTab"), QStringLiteral("UI")));
        QVERIFY(AtomicFile::stamp(path) == before);
    }

    // A change made through another object of the same file, or by another program, is seen.
    void otherWritersAreSeen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kivo.conf"));
        UserDefaults first(path);
        UserDefaults second(path);
        QVERIFY(first.setString(QStringLiteral("a"), QStringLiteral("1")));
        QCOMPARE(second.string(QStringLiteral("a")), QStringLiteral("1"));
        {
            QSettings outside(path, QSettings::IniFormat);
            outside.setValue(QStringLiteral("b"), QStringLiteral("2"));
        }
        // Before a change the file is read again, so the change keeps what the other program wrote.
        QVERIFY(second.setString(QStringLiteral("c"), QStringLiteral("3")));
        QCOMPARE(first.allKeys(), (QStringList{"a", "b", "c"}));
        QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.allKeys(), (QStringList{"a", "b", "c"}));
    }

    // Every text value reads back exactly as it was set, also those QSettings' own writer loses: a
    // leading U+FEFF (taken for a byte order mark) and a lone half of a surrogate pair.
    void everyTextValueReadsBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("U+FEFF alone") << QStringLiteral("\uFEFF");
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFtext");
        QTest::newRow("two U+FEFF") << QStringLiteral("\uFEFF\uFEFFx");
        QTest::newRow("U+FEFF in quoted text") << QStringLiteral("\uFEFF;a,b=c");
        QTest::newRow("U+FEFF after an escape") << QStringLiteral("line\n\uFEFFnext");
        QTest::newRow("U+FEFF before digits") << QStringLiteral("\uFEFF12ab");
        QTest::newRow("U+FEFF and blanks") << QStringLiteral("\uFEFF   ");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QStringLiteral("a");
        QTest::newRow("lone low surrogate before a digit") << QStringLiteral("x") + QChar(0xDE00) + QStringLiteral("1");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80 after \uFEFF");
    }

    void everyTextValueReadsBackExactly()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kivo.conf"));
        {
            UserDefaults defaults(path);
            QVERIFY(defaults.setString(QStringLiteral("kivo.text"), value));
            QVERIFY(defaults.setString(QStringLiteral("kivo.after"), QStringLiteral("next")));
        }
        // As the next start reads it.
        const Values read = readByQSettings(SmallDisk::contents(path));
        QCOMPARE(read.value(QStringLiteral("kivo.text")).toString(), value);
        QCOMPARE(read.value(QStringLiteral("kivo.after")).toString(), QStringLiteral("next"));
    }

    // A settings file that is a link into a dotfiles folder stays a link: the target takes the change.
    void aLinkedSettingsFileStaysALink_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("relative link") << true << true;
        QTest::newRow("absolute link") << false << true;
        QTest::newRow("link to a file not made yet") << true << false;
    }

    void aLinkedSettingsFileStaysALink()
    {
        QFETCH(bool, relative);
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles/kivo"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("config/Kivo"))));
        const QString target = dir.filePath(QStringLiteral("dotfiles/kivo/Kivo.conf"));
        const QString link = dir.filePath(QStringLiteral("config/Kivo/Kivo.conf"));
        if (targetExists) {
            QSettings outside(target, QSettings::IniFormat);
            outside.setValue(QStringLiteral("kivo.hideDockIcon"), true);
        }
        QVERIFY(QFile::link(relative ? QStringLiteral("../../dotfiles/kivo/Kivo.conf") : target, link));

        UserDefaults defaults(link);
        QCOMPARE(defaults.boolValue(QStringLiteral("kivo.hideDockIcon")), targetExists);
        QVERIFY(defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("github")));
        QVERIFY(defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("atom-one")));

        QVERIFY(QFileInfo(link).isSymLink());
        const Values stored = readByQSettings(SmallDisk::contents(target));
        QCOMPARE(stored.value(QStringLiteral("kivo.highlightTheme")).toString(), QStringLiteral("atom-one"));
        QCOMPARE(stored.contains(QStringLiteral("kivo.hideDockIcon")), targetExists);
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("dotfiles/kivo"))), QStringList{"Kivo.conf"});
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("config/Kivo"))), QStringList{"Kivo.conf"});
    }

    // The file holds prompts and the providers' names and addresses: a new one is the user's alone,
    // whatever the umask, also behind a link; a file that exists keeps the mode it has, as each change
    // replaces it.
    void theFilesModeIsTheUsersOrKept_data()
    {
        QTest::addColumn<int>("existingMode"); // 0: no file yet
        QTest::addColumn<bool>("throughALink");
        QTest::addColumn<int>("expectedMode");
        QTest::newRow("new") << 0 << false << 0600;
        QTest::newRow("new, behind a link") << 0 << true << 0600;
        QTest::newRow("existing 0640") << 0640 << false << 0640;
        QTest::newRow("existing 0644, behind a link") << 0644 << true << 0644;
        QTest::newRow("existing 0600") << 0600 << false << 0600;
    }

    void theFilesModeIsTheUsersOrKept()
    {
        QFETCH(int, existingMode);
        QFETCH(bool, throughALink);
        QFETCH(int, expectedMode);
        const auto permissions = [](int mode) {
            QFileDevice::Permissions result;
            for (const auto &[bit, permission] :
                 {std::pair{0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {0040, QFileDevice::ReadGroup},
                  {0020, QFileDevice::WriteGroup}, {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther}}) {
                if (mode & bit)
                    result |= permission;
            }
            return result;
        };
        // The most common umask, which leaves a new file readable by everyone.
        const mode_t umaskBefore = ::umask(022);
        const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Kivo.conf"));
        const QString path = throughALink ? dir.filePath(QStringLiteral("link.conf")) : target;
        if (throughALink)
            QVERIFY(QFile::link(target, path));
        if (existingMode) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nkivo.hideDockIcon=true\n");
            file.close();
            QVERIFY(QFile::setPermissions(target, permissions(existingMode)));
        }

        UserDefaults defaults(path);
        QVERIFY(defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("github")));
        QCOMPARE(modeOf(target), permissions(expectedMode));
        QVERIFY(defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("tomorrow")));
        QCOMPARE(modeOf(target), permissions(expectedMode));
        QCOMPARE(defaults.boolValue(QStringLiteral("kivo.hideDockIcon")), existingMode != 0);
        QCOMPARE(QFileInfo(path).isSymLink(), throughALink);
    }

    // A file the user made read-only is not replaced, also by root: the change fails as any failed
    // write does, and the file keeps its bytes and its mode.
    void aReadOnlyFileIsNotReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kivo.conf"));
        UserDefaults defaults(path);
        QVERIFY(defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("github")));
        const QByteArray before = SmallDisk::contents(path);
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path, readOnly)); // 0444

        QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
        QVERIFY(!defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("atom-one")));
        QVERIFY(!defaults.setBool(QStringLiteral("kivo.hideDockIcon"), true));
        QCOMPARE(SmallDisk::contents(path), before);
        QCOMPARE(modeOf(path), readOnly);
        QCOMPARE(defaults.string(QStringLiteral("kivo.highlightTheme")), QStringLiteral("github"));
        QVERIFY2(defaults.writeFailure().contains(QStringLiteral("(the file is read-only)")),
                 qPrintable(defaults.writeFailure()));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(filesIn(dir.path()), QStringList{"Kivo.conf"});

        QVERIFY(QFile::setPermissions(path, readOnly | QFileDevice::WriteOwner));
        QVERIFY(defaults.setString(QStringLiteral("kivo.highlightTheme"), QStringLiteral("atom-one")));
        QCOMPARE(modeOf(path), readOnly | QFileDevice::WriteOwner);
    }

    // Two processes that save at the same time keep each other's keys.
    void twoWritersKeepEachOthersKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kivo.conf"));
        constexpr int perWriter = 150;
        QProcess first;
        QProcess second;
        first.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(writerArgument), path, QStringLiteral("first."), QString::number(perWriter)});
        second.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(writerArgument), path, QStringLiteral("second."), QString::number(perWriter)});
        QVERIFY(first.waitForFinished(240000));
        QVERIFY(second.waitForFinished(240000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const Values stored = readByQSettings(SmallDisk::contents(path));
        QCOMPARE(stored.size(), 2 * perWriter);
        for (int i = 0; i < perWriter; ++i) {
            QCOMPARE(stored.value(QStringLiteral("first.%1").arg(i)).toString(), QStringLiteral("written by first."));
            QCOMPARE(stored.value(QStringLiteral("second.%1").arg(i)).toString(), QStringLiteral("written by second."));
        }
        QCOMPARE(filesIn(dir.path()), QStringList{"Kivo.conf"});
    }

    // A save killed at any moment leaves the file whole, old or new; what an unfinished save left
    // beside it goes at the next start, and nothing of the user's goes with it.
    void aKilledSaveLeavesTheOldOrTheNewFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kivo.conf"));
        int lastGeneration = 0;
        for (int round = 0; round < 15; ++round) {
            QProcess saver;
            saver.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(saverArgument), path});
            QVERIFY(saver.waitForReadyRead(60000));
            QTest::qWait(QRandomGenerator::global()->bounded(5, 60));
            ::kill(pid_t(saver.processId()), SIGKILL);
            QVERIFY(saver.waitForFinished());

            const Values stored = readByQSettings(SmallDisk::contents(path));
            QCOMPARE(stored.size(), savedKeys);
            const QString generation = stored.value(QStringLiteral("key0")).toString();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                QCOMPARE(it.value().toString(), generation);
            QVERIFY(generation.startsWith(QStringLiteral("generation ")));
            lastGeneration = generation.mid(11).toInt();
            QVERIFY(lastGeneration > 0);
        }

        // A copy a kill left behind goes at the next start, unless the six letters QSaveFile gave its name
        // are all of one case (one in 32): a name of the user's can be such a word ("backup"), so it stays.
        QStringList expected{"Kivo.conf", "Kivo.conf.ORIGIN", "Kivo.conf.backup", "Kivo.conf.new-Old!"};
        for (const QString &name : filesIn(dir.path())) {
            const QString letters = name.mid(10);
            if (name.startsWith(QStringLiteral("Kivo.conf.")) && letters.size() == 6
                && (letters == letters.toLower() || letters == letters.toUpper()))
                expected.append(name);
        }
        expected.sort();

        // What unfinished saves leave: copies of earlier versions' writer and of QSaveFile's, and a lock
        // whose holder is gone; beside them files of the user's with similar names.
        for (const char *name : {"Kivo.conf.new-1x9zk2", "Kivo.conf.QbWcXe"}) {
            QFile leftover(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write("[General]\nkey0=partial");
        }
        for (const char *name : {"Kivo.conf.backup", "Kivo.conf.ORIGIN", "Kivo.conf.new-Old!"}) {
            QFile mine(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("the user's");
        }
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(lockHolderArgument), path});
        QVERIFY(holder.waitForReadyRead(60000));
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFile::exists(path + QStringLiteral(".lock")));

        UserDefaults started(path);
        QCOMPARE(started.string(QStringLiteral("key0")), QStringLiteral("generation %1").arg(lastGeneration));
        QCOMPARE(filesIn(dir.path()), expected);

        // A lock file cut short as it was made names no holder: once it is a second old, it is no
        // one's, and the next change goes through.
        {
            QFile cutShort(path + QStringLiteral(".lock"));
            QVERIFY(cutShort.open(QIODevice::WriteOnly));
            QVERIFY(cutShort.setFileTime(QDateTime::currentDateTime().addSecs(-2), QFileDevice::FileModificationTime));
        }
        QVERIFY(started.setString(QStringLiteral("key0"), QStringLiteral("after")));
        QCOMPARE(filesIn(dir.path()), expected);
    }

    // Every way a write can fail on a small disk: the file stays byte for byte as it was, the change is
    // not made, in memory either, and the reason is given; with room again the change goes through.
    void aFailedWriteChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("less room than the file needs") << "nearly full";
        QTest::newRow("no room at all") << "full";
        QTest::newRow("read-only disk") << "read-only";
        QTest::newRow("rename refused") << "pinned";
    }
    void aFailedWriteChangesNothing()
    {
        QFETCH(QString, fault);
        if (!SmallDisk::available())
            QSKIP("a private mount namespace needs root");
        QTemporaryDir dir;
        SmallDisk disk(dir.filePath(QStringLiteral("config")), 1024 * 1024);
        QVERIFY(disk.isMounted());
        const QString path = disk.folder() + QStringLiteral("/Kivo/Kivo.conf");
        UserDefaults defaults(path);
        const Values initial = largeSettings();
        QList<UserDefaults::Change> changes;
        for (auto it = initial.cbegin(); it != initial.cend(); ++it)
            changes.append({it.key(), it.value()});
        QVERIFY(defaults.writeNow(changes));
        const QByteArray before = SmallDisk::contents(path);
        QVERIFY(before.size() > 16 * 1024);

        if (fault == QLatin1String("nearly full"))
            QVERIFY(disk.fillLeaving(before.size() / 2));
        else if (fault == QLatin1String("full"))
            QVERIFY(disk.fillLeaving(0));
        else if (fault == QLatin1String("read-only"))
            QVERIFY(disk.setReadOnly(true));
        else
            QVERIFY(disk.pin(path));

        QSignalSpy changed(&defaults, &UserDefaults::changed);
        QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
        QVERIFY(!defaults.setString(QStringLiteral("kivo.lastSelectedSettingsTab"), QStringLiteral("UI")));
        QVERIFY(!defaults.setBool(QStringLiteral("kivo.enableWindowHover"), true));
        QVERIFY(!defaults.remove(QStringLiteral("kivo.selectedProvider")));
        const QByteArray providers = initial.value(QStringLiteral("kivo.providers")).toByteArray();
        QVERIFY(!defaults.writeNow({{QStringLiteral("kivo.selectedProvider"), QVariant()},
                                    {QStringLiteral("kivo.providers"), QByteArray(providers).replace("Provider", "Vendor")}}));
        QCOMPARE(SmallDisk::contents(path), before);
        QCOMPARE(QDir(disk.folder() + QStringLiteral("/Kivo")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Kivo.conf"});
        QCOMPARE(defaults.string(QStringLiteral("kivo.lastSelectedSettingsTab")), QStringLiteral("Providers"));
        QVERIFY(!defaults.boolValue(QStringLiteral("kivo.enableWindowHover")));
        QCOMPARE(defaults.data(QStringLiteral("kivo.providers")), providers);
        QVERIFY(defaults.contains(QStringLiteral("kivo.selectedProvider")));
        QVERIFY2(defaults.writeFailure().startsWith(QStringLiteral("The settings file ") + path
                                                    + QStringLiteral(" could not be written (")),
                 qPrintable(defaults.writeFailure()));
        // The views hear of it once the caller is done: they read the stored values again.
        QCOMPARE(changed.size(), 0);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(changed.size(), 3);
        QTest::qWait(20);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), defaults.writeFailure());

        if (fault == QLatin1String("read-only"))
            QVERIFY(disk.setReadOnly(false));
        disk.empty();
        if (fault != QLatin1String("pinned")) {
            QVERIFY(defaults.setString(QStringLiteral("kivo.lastSelectedSettingsTab"), QStringLiteral("UI")));
            QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("kivo.lastSelectedSettingsTab")),
                     QStringLiteral("UI"));
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String(writerArgument))
        return runWriter(arguments.at(2), arguments.at(3), arguments.at(4).toInt());
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String(saverArgument))
        return runSaver(arguments.at(2));
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String(lockHolderArgument))
        return runLockHolder(arguments.at(2));
    UserDefaultsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_UserDefaults.moc"
