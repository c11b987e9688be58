// kivo-test-env: x11
#include "platform/X11Ewmh.h"
#include "support/CommandOutput.h"
#include "platform/X11KeyGrabber.h"

#include <QProcess>
#include <QRect>
#include <QTest>

// The hot keys as the user presses them, with the application running as a process of its own.
constexpr int windowManagerTimeout = 30000;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    return commandOutput(program, arguments);
}

void key(const QString &keys)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

QString mainWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Kivo$")})
        .section(QLatin1Char('\n'), 0, 0);
}

bool isViewable(const QString &window)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QStringLiteral("IsViewable"));
}

// The window's outer frame (decorations included) on the screen.
QRect frame(const QString &window)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window, QStringLiteral("-frame")});
    auto value = [&](const QString &label) {
        const qsizetype at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return {value(QStringLiteral("Absolute upper-left X:")), value(QStringLiteral("Absolute upper-left Y:")),
            value(QStringLiteral("Width:")), value(QStringLiteral("Height:"))};
}

class Kivo {
public:
    Kivo()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(KIVO_BINARY), QStringList());
    }
    ~Kivo()
    {
        m_process.kill();
        m_process.waitForFinished();
        // What the application said, when the test failed.
        if (QTest::currentTestFailed())
            qInfo().noquote() << "Kivo's output:\n" + output();
    }
    QString output()
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

private:
    QProcess m_process;
    QString m_log;
};

} // namespace

class GlobalHotKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toggleShowsAndHidesTheWindowWhateverTheLockKeys()
    {
        Kivo kivo;
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow()).isEmpty() && isViewable(window), windowManagerTimeout);
        // The hot keys are grabbed once the window's first frame is up, as the launch finishes: right
        // after the tray icon is made.
        QTRY_VERIFY_WITH_TIMEOUT(!run("xdotool", {"search", "--name", "^Kivo Tray Icon$"}).isEmpty(),
                                 windowManagerTimeout);
        QTest::qWait(1000);
        QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getactivewindow"}), window, windowManagerTimeout);

        key(QStringLiteral("ctrl+alt+space"));
        QTRY_VERIFY_WITH_TIMEOUT(!isViewable(window), 10000);
        key(QStringLiteral("Num_Lock"));
        key(QStringLiteral("ctrl+alt+space"));
        QTRY_VERIFY_WITH_TIMEOUT(isViewable(window), 10000);
        // At once: the window manager's word that the window is active is enough, however late Qt's
        // focus events follow.
        QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getactivewindow"}), window, windowManagerTimeout);
        key(QStringLiteral("Num_Lock"));
        key(QStringLiteral("Caps_Lock"));
        key(QStringLiteral("ctrl+alt+space"));
        QTRY_VERIFY_WITH_TIMEOUT(!isViewable(window), 10000);
        key(QStringLiteral("Caps_Lock"));
        QVERIFY(!kivo.output().contains(QStringLiteral("held by another program")));
    }

    void aTakenToggleKeyIsReportedAndTheSnapKeysStillWork()
    {
        // Another program holds Ctrl+Alt+Space before Kivo starts.
        std::unique_ptr<X11KeyGrabber> other = X11KeyGrabber::connect();
        QVERIFY(other);
        QCOMPARE(other->grab(0, Qt::ControlModifier | Qt::AltModifier | Qt::Key_Space), KeyGrabber::Result::Grabbed);

        Kivo kivo;
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = mainWindow()).isEmpty() && isViewable(window), windowManagerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(kivo.output().contains(QStringLiteral("Hot key toggleApp (Ctrl+Alt+Space) is held by "
                                                                        "another program")),
                                 10000);

        const std::optional<QRect> area = X11Ewmh::instance()->workArea();
        QVERIFY(area);
        key(QStringLiteral("ctrl+super+Left"));
        key(QStringLiteral("ctrl+super+Up"));
        QTRY_VERIFY_WITH_TIMEOUT(frame(window).topLeft() == area->topLeft(), 10000);
    }
};

QTEST_MAIN(GlobalHotKeysTest)
#include "tst_GlobalHotKeys.moc"
