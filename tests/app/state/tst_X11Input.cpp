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
    // Sends a real copy keystroke through X to a selected line edit in this process, and expects
    // the line edit's text on the clipboard.
    void theCopyKeystrokeReachesTheFocusedFieldOfTheActiveWindow()
    {
        QLineEdit edit(QStringLiteral("copy me"));
        edit.setWindowTitle(QStringLiteral("X11 input"));
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        edit.selectAll();
        // The clipboard is set to a known value first, so a change can only come from the copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        // connect() can return null, which fails the test here.
        std::unique_ptr<X11Input> x11 = X11Input::connect();
        QVERIFY(x11);
        // Retried until the X side reports an active window that belongs to this process.
        QTRY_VERIFY(x11->activeWindow() && x11->activeWindow()->pid == QCoreApplication::applicationPid());
        const X11Input::ActiveWindow active = *x11->activeWindow();
        // X window ids are 32-bit, so the native id is compared as a quint32.
        QCOMPARE(active.window, quint32(edit.winId()));
        QVERIFY(active.processConfirmed());
        QVERIFY(!X11Input::isTerminal(active));
        // sendCopyKeystroke is given the snapshot taken above, not a fresh lookup.
        QCOMPARE(x11->sendCopyKeystroke(active), CopyKeystroke::Sent);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
        // No modifier is left held after the keystroke.
        QVERIFY(!x11->modifiersHeld());
    }

    // The process comes from the X server: a window that names another process in _NET_WM_PID (as one
    // in another PID namespace does) is seen through, and gets no keystroke; nor does the window checked
    // once another window is in front.
    void theKeystrokeGoesOnlyToTheCheckedWindowOfItsOwnProcess()
    {
        QLineEdit edit(QStringLiteral("copy me"));
        edit.setWindowTitle(QStringLiteral("X11 input, checked"));
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        edit.selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        std::unique_ptr<X11Input> x11 = X11Input::connect();
        QVERIFY(x11);
        QTRY_VERIFY(x11->activeWindow() && x11->activeWindow()->window == quint32(edit.winId()));

        // The window names process 1; its X client is this process all the same.
        const QString window = QString::number(edit.winId());
        // xprop writes _NET_WM_PID as a 32-bit cardinal (format 32c) holding 1. An exit status of
        // 0 means the property was set.
        QCOMPARE(QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-f"),
                                                             QStringLiteral("_NET_WM_PID"), QStringLiteral("32c"),
                                                             QStringLiteral("-set"), QStringLiteral("_NET_WM_PID"),
                                                             QStringLiteral("1")}),
                 0);
        // claimedPid is what the property says, while pid stays this process's number. The two
        // disagree, so the window is not confirmed.
        QTRY_COMPARE(x11->activeWindow()->claimedPid, std::optional<qint64>(1));
        const X11Input::ActiveWindow lying = *x11->activeWindow();
        QCOMPARE(lying.pid, std::optional<qint64>(QCoreApplication::applicationPid()));
        QVERIFY(!lying.processConfirmed());
        // An unconfirmed window gets no keystroke, and the result reported is FrontChanged.
        QCOMPARE(x11->sendCopyKeystroke(lying), CopyKeystroke::FrontChanged);

        // Its own number again: confirmed; but by the time the keys would go, another window is in front.
        QCOMPARE(QProcess::execute(QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), window, QStringLiteral("-f"), QStringLiteral("_NET_WM_PID"),
                                    QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_PID"),
                                    QString::number(QCoreApplication::applicationPid())}),
                 0);
        // Rewriting the property with this process's own number confirms the window again.
        QTRY_VERIFY(x11->activeWindow()->processConfirmed());
        // This snapshot then goes stale when another window is put in front.
        const X11Input::ActiveWindow checked = *x11->activeWindow();
        QLineEdit other(QStringLiteral("not me"));
        other.setWindowTitle(QStringLiteral("X11 input, in front"));
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.selectAll();
        QTRY_COMPARE(x11->activeWindow()->window, quint32(other.winId()));
        // The stale snapshot no longer names the front window, so nothing is sent. After 200 ms
        // the clipboard still holds before, not the other field's text.
        QCOMPARE(x11->sendCopyKeystroke(checked), CopyKeystroke::FrontChanged);
        QTest::qWait(200);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // Left-hand Control, Alt and Super, and right-hand Shift, so both sides are covered.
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
        // xdotool presses the key on the X server. The matching keyup below releases it, so no
        // later row starts with the key held.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key}), 0);
        QTRY_VERIFY(x11->modifiersHeld());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key}), 0);
        QTRY_VERIFY(!x11->modifiersHeld());
    }

    // Terminals are recognised from the window's instance and class names. stellarium, though it
    // begins with st, is not taken as a terminal, and an empty class is not a terminal.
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
        // Only the two name fields are set; every other field keeps its default.
        X11Input::ActiveWindow window;
        window.instanceName = instance;
        window.className = className;
        QCOMPARE(X11Input::isTerminal(window), terminal);
    }

    // Remote-desktop, virtual-machine and serial-terminal windows forward keys. A local terminal
    // such as xterm does not, so this list is kept apart from isTerminal.
    void programsThatForwardKeysAreKnownByTheirWindowClass_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("forwards");
        QTest::newRow("PuTTY") << "putty" << "Putty" << true;
        QTest::newRow("Remmina") << "org.remmina.Remmina" << "org.remmina.Remmina" << true;
        QTest::newRow("FreeRDP") << "xfreerdp" << "xfreerdp" << true;
        QTest::newRow("rdesktop") << "rdesktop" << "rdesktop" << true;
        QTest::newRow("TigerVNC") << "vncviewer" << "Vncviewer" << true;
        QTest::newRow("TightVNC") << "xtightvncviewer" << "XTightVNCViewer" << true;
        QTest::newRow("virt-viewer") << "virt-viewer" << "Virt-viewer" << true;
        QTest::newRow("remote-viewer") << "remote-viewer" << "Remote-viewer" << true;
        QTest::newRow("virt-manager") << "virt-manager" << "Virt-manager" << true;
        QTest::newRow("VirtualBox") << "VirtualBox Machine" << "VirtualBox Machine" << true;
        QTest::newRow("VMware") << "vmware" << "Vmware" << true;
        QTest::newRow("QEMU") << "qemu-system-x86_64" << "Qemu-system-x86_64" << true;
        QTest::newRow("GNOME Boxes") << "gnome-boxes" << "Gnome-boxes" << true;
        QTest::newRow("serial terminal") << "gtkterm" << "Gtkterm" << true;
        QTest::newRow("text editor") << "gedit" << "Gedit" << false;
        QTest::newRow("browser") << "Navigator" << "firefox-esr" << false;
        QTest::newRow("local terminal") << "xterm" << "XTerm" << false;
        QTest::newRow("no class") << "" << "" << false;
    }

    void programsThatForwardKeysAreKnownByTheirWindowClass()
    {
        QFETCH(QString, instance);
        QFETCH(QString, className);
        QFETCH(bool, forwards);
        X11Input::ActiveWindow window;
        window.instanceName = instance;
        window.className = className;
        QCOMPARE(X11Input::forwardsKeys(window), forwards);
    }

    // isThisMachine compares a client machine name with QSysInfo::machineHostName(). It ignores
    // case and whether either side carries a domain, while other hosts and an empty name do not
    // count.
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
        // A name that merely contains the local name does not count.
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
