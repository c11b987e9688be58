#include "engine/SettingsFileFormat.h"
#include "engine/UserDefaults.h"
#include "platform/AtomicFile.h"
#include "support/SmallDisk.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_UserDefaults.moc"
