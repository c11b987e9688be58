#include "engine/UserDefaults.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_UserDefaults.moc"
