// kivo-test-env: x11
#include "platform/X11Input.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

class X11InputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCopyKeystrokeReachesTheFocusedFieldOfTheActiveWindow()
    {
        QLineEdit edit(QStringLiteral("copy me"));
        edit.setWindowTitle(QStringLiteral("X11 input"));
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        edit.selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        std::unique_ptr<X11Input> x11 = X11Input::connect();
        QVERIFY(x11);
        QTRY_VERIFY(x11->activeWindow() && x11->activeWindow()->pid == QCoreApplication::applicationPid());
        QCOMPARE(x11->activeWindow()->window, quint32(edit.winId()));
        QVERIFY(!X11Input::isTerminal(*x11->activeWindow()));
        QVERIFY(x11->sendCopyKeystroke());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
        QVERIFY(!x11->modifiersHeld());
    }

    void heldModifiersAreSeen_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Control") << "Control_L";
        QTest::newRow("Alt") << "Alt_L";
        QTest::newRow("Super") << "Super_L";
        QTest::newRow("Shift") << "Shift_R";
    }

    void heldModifiersAreSeen()
    {
        QFETCH(QString, key);
        std::unique_ptr<X11Input> x11 = X11Input::connect();
        QVERIFY(x11);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key}), 0);
        QTRY_VERIFY(x11->modifiersHeld());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key}), 0);
        QTRY_VERIFY(!x11->modifiersHeld());
    }

    void terminalsAreKnownByTheirWindowClass_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("xterm") << "xterm" << "XTerm" << true;
        QTest::newRow("GNOME Terminal") << "gnome-terminal-server" << "Gnome-terminal" << true;
        QTest::newRow("Konsole") << "konsole" << "konsole" << true;
        QTest::newRow("urxvt") << "urxvt" << "URxvt" << true;
        QTest::newRow("kitty") << "kitty" << "kitty" << true;
        QTest::newRow("Alacritty") << "Alacritty" << "Alacritty" << true;
        QTest::newRow("Xfce Terminal") << "xfce4-terminal" << "Xfce4-terminal" << true;
        QTest::newRow("text editor") << "gedit" << "Gedit" << false;
        QTest::newRow("browser") << "Navigator" << "firefox-esr" << false;
        QTest::newRow("st is not a prefix") << "stellarium" << "Stellarium" << false;
        QTest::newRow("no class") << "" << "" << false;
    }

    void terminalsAreKnownByTheirWindowClass()
    {
        QFETCH(QString, instance);
        QFETCH(QString, className);
        QFETCH(bool, terminal);
        X11Input::ActiveWindow window;
        window.instanceName = instance;
        window.className = className;
        QCOMPARE(X11Input::isTerminal(window), terminal);
    }

    void aProcessNumberCountsOnlyFromThisMachine_data()
    {
        const QString local = QSysInfo::machineHostName();
        QTest::addColumn<QString>("clientMachine");
        QTest::addColumn<bool>("here");
        QTest::newRow("this machine") << local << true;
        QTest::newRow("in capitals") << local.toUpper() << true;
        // One side with its domain, the other without.
        QTest::newRow("short and fully qualified")
            << (local.contains(u'.') ? local.section(u'.', 0, 0) : local + QStringLiteral(".example.org")) << true;
        QTest::newRow("another machine") << QStringLiteral("elsewhere-") + local << false;
        QTest::newRow("another machine of the domain") << QStringLiteral("elsewhere.example.org") << false;
        QTest::newRow("none") << QString() << false;
    }

    void aProcessNumberCountsOnlyFromThisMachine()
    {
        QFETCH(QString, clientMachine);
        QFETCH(bool, here);
        QCOMPARE(X11Input::isThisMachine(clientMachine), here);
    }
};

QTEST_MAIN(X11InputTest)
#include "tst_X11Input.moc"
