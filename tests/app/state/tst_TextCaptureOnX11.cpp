// kivo-test-env: x11
#include "app/state/TextCaptureService.h"
#include "support/NamedFrontDesktop.h"
#include "platform/X11Input.h"
#include "support/SelectedTextWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>

// A capture as the hot key runs it, with other applications in front: separate processes with windows
// of their own. The accessibility bus is off, as on most desktops.
namespace {

constexpr auto editorArgument = "--editor";
constexpr auto terminalArgument = "--terminal";
constexpr auto remoteArgument = "--remote";
constexpr auto ownPrimaryArgument = "--own-primary";
constexpr auto blankArgument = "--blank";
constexpr auto rewriterArgument = "--rewriter";

const QString editorText = QStringLiteral("selected in the editor");
const QString terminalText = QStringLiteral("selected in the terminal");
const QString remoteText = QStringLiteral("selected in the remote session");

enum class Kind { Editor, Terminal, Remote, Blank };

// Says on its output when Ctrl+C reaches it: in a terminal, that would interrupt the running job.
class CtrlCWatch : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
                std::fputs("ctrl+c\n", stdout);
                std::fflush(stdout);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Another application: one window with a line edit whose text is selected and focused. As a terminal it
// holds a pseudo-terminal master and has a window class that no list of terminals knows. As a remote
// session (PuTTY's window class) it holds none: its keys would go to another machine.
int runApplication(int argc, char **argv, Kind kind)
{
    int master = -1;
    if (kind == Kind::Terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0)
            return 1;
        qputenv("RESOURCE_NAME", "worksh");
    } else if (kind == Kind::Remote) {
        qputenv("RESOURCE_NAME", "putty");
    }
    QApplication app(argc, argv);
    const QString name = kind == Kind::Terminal ? QStringLiteral("Worksh")
                         : kind == Kind::Remote ? QStringLiteral("PuTTY")
                                                : QStringLiteral("Editor");
    QApplication::setApplicationName(name);
    const QString text = kind == Kind::Terminal ? terminalText
                         : kind == Kind::Remote ? remoteText
                         : kind == Kind::Blank  ? QString()
                                                : editorText;
    CtrlCWatch watch;
    app.installEventFilter(&watch);
    SelectedTextWindow window(name, text);
    if (QCoreApplication::arguments().contains(QString::fromLatin1(ownPrimaryArgument)))
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    return app.exec();
}

// Another program, without a window, that writes the clipboard every 0.1 s, as clipboard managers,
// password managers and phone clipboard sync do; it says so on its output.
int runRewriter(int argc, char **argv)
{
    QApplication app(argc, argv);
    int writes = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [&writes] {
        QGuiApplication::clipboard()->setText(QStringLiteral("rewritten %1").arg(++writes));
        std::fputs("wrote\n", stdout);
        std::fflush(stdout);
    });
    timer.start(100);
    return app.exec();
}

class Application {
public:
    Application(const char *kind, bool ownPrimary)
    {
        QStringList arguments{QString::fromLatin1(kind)};
        if (ownPrimary)
            arguments << QString::fromLatin1(ownPrimaryArgument);
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~Application()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }
    bool said(const QByteArray &word)
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains(word);
    }
    bool receivedCtrlC() { return said("ctrl+c"); }
    // Up and in front, as the window manager says; its window is noted.
    bool inFront(X11Input &x11)
    {
        return QTest::qWaitFor([&] {
            const std::optional<X11Input::ActiveWindow> active = x11.activeWindow();
            if (active && active->pid == pid())
                m_window = active->window;
            return active && active->pid == pid();
        }, 30000);
    }
    quint32 window() const { return m_window; }
    quint32 client(const X11Input &x11) const { return x11.clientOf(m_window); }

private:
    QProcess m_process;
    QByteArray m_output;
    quint32 m_window = 0;
};

struct Capture {
    std::optional<TextCaptureService::Result> result;
    int alerts = 0;
};

// The real desktop, telling when the capture first asks whether the hot key's modifiers are held: the
// front window has been checked by then, and the copy keystroke waits for their release.
class WatchedDesktop : public NamedFrontDesktop {
public:
    WatchedDesktop()
        : NamedFrontDesktop(QStringLiteral("Front"))
    {
    }
    bool modifiersHeld() override
    {
        ++modifierChecks;
        return NamedFrontDesktop::modifiersHeld();
    }
    int modifierChecks = 0;
};

// One capture as the hot key starts it; the permission alert is answered with "Cancel".
class CaptureRun {
public:
    CaptureRun()
        : m_service(m_desktop)
    {
        QObject::connect(&m_service, &TextCaptureService::permissionAlertRequested, &m_service,
                         [this](const TextCaptureService::PermissionAlert &) {
                             ++m_outcome.alerts;
                             m_service.answerPermissionAlert(false);
                         });
    }
    bool start()
    {
        return m_service.captureSelectedText(
            [this](const TextCaptureService::Result &result) { m_outcome.result = result; });
    }
    Capture finish()
    {
        (void)QTest::qWaitFor([&] { return m_outcome.result.has_value(); }, 15000);
        return m_outcome;
    }
    // Ready for another capture by the same service.
    void clear() { m_outcome.result.reset(); }
    WatchedDesktop &desktop() { return m_desktop; }

private:
    WatchedDesktop m_desktop;
    TextCaptureService m_service;
    Capture m_outcome;
};

Capture capture()
{
    CaptureRun run;
    if (!run.start())
        return {};
    return run.finish();
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QString textOf(const Capture &capture)
{
    if (!capture.result)
        return QStringLiteral("<no result>");
    if (const auto *text = std::get_if<CapturedText>(&*capture.result))
        return text->text;
    return TextCaptureService::description(std::get<TextCaptureService::Error>(*capture.result));
}

const QString noText = TextCaptureService::description(TextCaptureService::Error::NoTextSelected);

} // namespace

class TextCaptureOnX11Test : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<X11Input> m_x11;

    // The editor in front, owning PRIMARY with its selection.
    bool editorOwnsPrimary(Application &editor)
    {
        // Qt owns selections with a window of its own that names no process: its X client tells.
        return editor.inFront(*m_x11) && QTest::qWaitFor([this] {
                   const std::optional<X11Input::SelectionOwner> owner = m_x11->primarySelectionOwner();
                   return owner && owner->client == m_x11->activeWindow()->client;
               });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_x11 = X11Input::connect();
        QVERIFY(m_x11);
    }

    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before")); }

    void theFrontApplicationsOwnPrimaryIsCapturedWithoutAKeystroke()
    {
        Application editor(editorArgument, true);
        QVERIFY(editorOwnsPrimary(editor));

        const Capture result = capture();
        QCOMPARE(textOf(result), editorText);
        QVERIFY(!editor.receivedCtrlC());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
        QCOMPARE(result.alerts, 0);
    }

    void anEditorsSelectionIsNeverTakenForTheTerminalInFront()
    {
        Application editor(editorArgument, true);
        QVERIFY(editorOwnsPrimary(editor));
        // A terminal comes to the front with nothing selected of its own.
        Application terminal(terminalArgument, false);
        QVERIFY(terminal.inFront(*m_x11));
        QVERIFY(!X11Input::isTerminal(*m_x11->activeWindow()));

        const Capture result = capture();
        QCOMPARE(textOf(result), noText);
        // Its job was never interrupted, and the clipboard was never touched.
        QTest::qWait(300);
        QVERIFY(!terminal.receivedCtrlC());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
        // Nothing was found with the bus off: the alert came, once.
        QCOMPARE(result.alerts, 1);
    }

    // The hot key's modifiers are still held when a terminal comes to the front (Alt+Tab, a window that
    // opens): the keystroke the editor was checked for reaches neither.
    void aWindowThatComesToTheFrontWhileTheKeysAreHeldGetsNoKeystroke()
    {
        Application terminal(terminalArgument, false);
        QVERIFY(terminal.inFront(*m_x11));
        Application editor(editorArgument, false);
        QVERIFY(editor.inFront(*m_x11));
        // PRIMARY is someone else's: the copy keystroke is the way left.
        QGuiApplication::clipboard()->setText(QStringLiteral("someone else's"), QClipboard::Selection);

        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L"), QStringLiteral("Alt_L")}));
        CaptureRun run;
        QVERIFY(run.start());
        // The editor is checked and the keystroke waits for the keys' release; now the terminal comes up.
        QVERIFY(QTest::qWaitFor([&] { return run.desktop().modifierChecks > 0; }, 10000));
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(terminal.window())}));
        const bool terminalInFront = terminal.inFront(*m_x11);
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L"), QStringLiteral("Alt_L")}));
        QVERIFY(terminalInFront);
        const Capture result = run.finish();
        // Still waiting for the release when the terminal came up, so the keystroke was withheld, not
        // given up on.
        QVERIFY(run.desktop().modifierChecks * TextCaptureService::clipboardPollMs < TextCaptureService::modifierWaitMs);

        QCOMPARE(textOf(result), noText);
        QTest::qWait(300);
        QVERIFY(!terminal.receivedCtrlC());
        QVERIFY(!editor.receivedCtrlC());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    }

    // A terminal whose window names another process than its own (a terminal in another PID namespace
    // gives its own namespace's number; here it names the editor), and a remote session's window, which
    // holds no pseudo-terminal at all: neither gets the keystroke.
    void aTerminalNamingAnotherProcessOrARemoteSessionGetsNoKeystroke_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("terminal naming another process") << false;
        QTest::newRow("remote session") << true;
    }

    void aTerminalNamingAnotherProcessOrARemoteSessionGetsNoKeystroke()
    {
        QFETCH(bool, remote);
        Application editor(editorArgument, false);
        QVERIFY(editor.inFront(*m_x11));
        Application front(remote ? remoteArgument : terminalArgument, false);
        QVERIFY(front.inFront(*m_x11));
        if (!remote) {
            QCOMPARE(QProcess::execute(QStringLiteral("xprop"),
                                       {QStringLiteral("-id"), QString::number(front.window()), QStringLiteral("-f"),
                                        QStringLiteral("_NET_WM_PID"), QStringLiteral("32c"), QStringLiteral("-set"),
                                        QStringLiteral("_NET_WM_PID"), QString::number(editor.pid())}),
                     0);
            QVERIFY(QTest::qWaitFor([&] { return m_x11->activeWindow()->claimedPid == editor.pid(); }, 10000));
        }
        QVERIFY(!X11Input::isTerminal(*m_x11->activeWindow()));
        QGuiApplication::clipboard()->setText(QStringLiteral("someone else's"), QClipboard::Selection);

        const Capture result = capture();
        QCOMPARE(textOf(result), noText);
        QTest::qWait(300);
        QVERIFY(!front.receivedCtrlC());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    }

    void theCopyReachesAnEditorAndTheClipboardComesBack()
    {
        Application editor(editorArgument, false);
        QVERIFY(editor.inFront(*m_x11));
        // PRIMARY is someone else's: the copy keystroke is the way left.
        QGuiApplication::clipboard()->setText(QStringLiteral("someone else's"), QClipboard::Selection);

        const Capture result = capture();
        QCOMPARE(textOf(result), editorText);
        QVERIFY(editor.receivedCtrlC());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    }

    // With nothing selected in front, the copy puts nothing on the clipboard; what another program
    // writes there meanwhile, every 0.1 s, is never taken for the front application's, on any try.
    void anotherProgramsClipboardWritesAreNeverTaken()
    {
        Application rewriter(rewriterArgument, false);
        QVERIFY(QTest::qWaitFor([&] { return rewriter.said("wrote"); }, 30000));
        Application blank(blankArgument, false);
        QVERIFY(blank.inFront(*m_x11));
        QGuiApplication::clipboard()->setText(QStringLiteral("someone else's"), QClipboard::Selection);

        CaptureRun run;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(run.start());
            const Capture result = run.finish();
            QCOMPARE(textOf(result), noText);
            run.clear();
        }
        // The copy keystroke did go out, and the clipboard is the other program's still.
        QVERIFY(blank.receivedCtrlC());
        const std::optional<X11Input::SelectionOwner> owner = m_x11->clipboardOwner();
        QVERIFY(owner);
        QVERIFY(owner->client != blank.client(*m_x11));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], editorArgument) == 0)
        return runApplication(argc, argv, Kind::Editor);
    if (argc > 1 && qstrcmp(argv[1], terminalArgument) == 0)
        return runApplication(argc, argv, Kind::Terminal);
    if (argc > 1 && qstrcmp(argv[1], remoteArgument) == 0)
        return runApplication(argc, argv, Kind::Remote);
    if (argc > 1 && qstrcmp(argv[1], blankArgument) == 0)
        return runApplication(argc, argv, Kind::Blank);
    if (argc > 1 && qstrcmp(argv[1], rewriterArgument) == 0)
        return runRewriter(argc, argv);
    QApplication app(argc, argv);
    TextCaptureOnX11Test test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TextCaptureOnX11.moc"
