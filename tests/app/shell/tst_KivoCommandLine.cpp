/*
 * Runs the built program as a child process, named by the KIVO_BINARY macro, with the display
 * variables removed from its environment. Each row passes arguments and checks the exit code and
 * the exact text on standard output and standard error. Successful answers must leave standard
 * error empty, while refusals must print exactly one line there and nothing on standard output.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// `kivo --help` and `kivo --version` answer on a terminal without a display: no X server, no Wayland
// compositor and no platform chosen, where starting the application would fail. Where it cannot start
// (no display, an unknown option) it says why in one line of its own.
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
        // Qt options that take a value, such as -platform xcb, are passed over together with their
        // value before --version is read.
        QTest::newRow("after a Qt option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")} << version;
        // When --help comes before --version, usage is printed, so only the first of them counts.
        QTest::newRow("the first one named wins")
            << QStringList{QStringLiteral("--help"), QStringLiteral("--version")} << usage;
        // Covers the single-token form -style=Fusion, the double-dash --display with its value,
        // and the valueless -reverse.
        QTest::newRow("after Qt's options in each form")
            << QStringList{QStringLiteral("-style=Fusion"), QStringLiteral("--display"), QStringLiteral(":9"),
                           QStringLiteral("-reverse"), QStringLiteral("--version")}
            << version;
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed, so no display platform is
        // available to the child.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess kivo;
        kivo.setProcessEnvironment(environment);
        kivo.start(QStringLiteral(KIVO_BINARY), arguments);
        // The child has 30 seconds; a hang fails the test instead of blocking it.
        QVERIFY(kivo.waitForFinished(30000));
        const QString output = QString::fromUtf8(kivo.readAllStandardOutput());
        const QString errors = QString::fromUtf8(kivo.readAllStandardError());
        QVERIFY2(kivo.exitStatus() == QProcess::NormalExit && kivo.exitCode() == 0, qPrintable(errors));
        // Only the text before the first newline is compared, so the rest of the help output may
        // change freely.
        QCOMPARE(output.section(QLatin1Char('\n'), 0, 0), firstLine);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        // Usage output must also list --version.
        if (firstLine.startsWith(QLatin1String("Usage")))
            QVERIFY(output.contains(QLatin1String("--version")));
    }

    // Without a display, or with one that no X server answers, Kivo says so and ends with status 1;
    // an option it does not know (or one missing its value) is named and ends it with status 2, also
    // where it would otherwise start (offscreen). Each in one line of Kivo's own, never Qt's abort.
    void refusesToStartInOneLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each entry is split at its first '=': "QT_QPA_PLATFORM=offscreen" gives the name
        // QT_QPA_PLATFORM and the value offscreen.
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        const QString noDisplay = QStringLiteral("Kivo needs an X11 display: DISPLAY is not set.");
        QTest::newRow("no display") << QStringList() << QStringList() << 1 << noDisplay;
        QTest::newRow("no display, X11 chosen")
            << QStringList() << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << 1 << noDisplay;
        QTest::newRow("no display, X11 chosen by -platform in a Wayland session")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("XDG_SESSION_TYPE=wayland")} << 1
            << noDisplay;
        QTest::newRow("a display no X server answers")
            << QStringList() << QStringList{QStringLiteral("DISPLAY=:4093")} << 1
            << QStringLiteral("Kivo needs an X11 display: \":4093\" (DISPLAY) could not be opened: no X server "
                              "there accepted the connection.");
        QTest::newRow("-display naming no X server")
            << QStringList{QStringLiteral("-display"), QStringLiteral(":4094.0")} << QStringList() << 1
            << QStringLiteral("Kivo needs an X11 display: \":4094.0\" (-display) could not be opened: no X server "
                              "there accepted the connection.");
        QTest::newRow("not a display name")
            << QStringList() << QStringList{QStringLiteral("DISPLAY=nowhere")} << 1
            << QStringLiteral("Kivo needs an X11 display: \"nowhere\" (DISPLAY) could not be opened: it is not a "
                              "display name.");
        const QString unknown = QStringLiteral("kivo: Unknown option 'unknown-option'. See kivo --help.");
        QTest::newRow("an unknown option") << QStringList{QStringLiteral("--unknown-option")} << QStringList() << 2
                                           << unknown;
        // With an offscreen platform Kivo could start, yet the unknown option must still end it
        // with status 2.
        QTest::newRow("an unknown option, where Kivo would start")
            << QStringList{QStringLiteral("--unknown-option")} << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
            << 2 << unknown;
        QTest::newRow("a Qt option without its value")
            << QStringList{QStringLiteral("-platform")} << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << 2
            << QStringLiteral("kivo: Missing value after '-platform'. See kivo --help.");
    }

    void refusesToStartInOneLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
        // XDG_SESSION_TYPE is removed as well, so only a row's own entries can make the session
        // look like Wayland.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            processEnvironment.remove(QString::fromLatin1(name));
        for (const QString &variable : environment)
            processEnvironment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QProcess kivo;
        kivo.setProcessEnvironment(processEnvironment);
        kivo.start(QStringLiteral(KIVO_BINARY), arguments);
        QVERIFY(kivo.waitForFinished(30000));
        const QString errors = QString::fromUtf8(kivo.readAllStandardError());
        QVERIFY2(kivo.exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QCOMPARE(kivo.exitCode(), exitCode);
        // The whole of standard error must equal the line plus one newline, which rules out any
        // second line.
        QCOMPARE(errors, line + QLatin1Char('\n'));
        QCOMPARE(QString::fromUtf8(kivo.readAllStandardOutput()), QString());
    }
};

// The test itself needs no GUI, so it runs without a display, just like the commands it checks.
QTEST_GUILESS_MAIN(KivoCommandLineTest)
#include "tst_KivoCommandLine.moc"
