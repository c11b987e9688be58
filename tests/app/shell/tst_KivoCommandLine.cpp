#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// `kivo --help` and `kivo --version` answer on a terminal without a display: no X server, no Wayland
// compositor and no platform chosen, where starting the application would fail.
class KivoCommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        const QString usage = QStringLiteral("Usage: kivo [options]");
        const QString version = QStringLiteral("Kivo " KIVO_VERSION);
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage;
        QTest::newRow("after a Qt option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")} << version;
        QTest::newRow("the first one named wins")
            << QStringList{QStringLiteral("--help"), QStringLiteral("--version")} << usage;
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess kivo;
        kivo.setProcessEnvironment(environment);
        kivo.start(QStringLiteral(KIVO_BINARY), arguments);
        QVERIFY(kivo.waitForFinished(30000));
        const QString output = QString::fromUtf8(kivo.readAllStandardOutput());
        const QString errors = QString::fromUtf8(kivo.readAllStandardError());
        QVERIFY2(kivo.exitStatus() == QProcess::NormalExit && kivo.exitCode() == 0, qPrintable(errors));
        QCOMPARE(output.section(QLatin1Char('\n'), 0, 0), firstLine);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        if (firstLine.startsWith(QLatin1String("Usage")))
            QVERIFY(output.contains(QLatin1String("--version")));
    }
};

QTEST_GUILESS_MAIN(KivoCommandLineTest)
#include "tst_KivoCommandLine.moc"
