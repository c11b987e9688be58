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

#include <fcntl.h>
#include <stdlib.h>

// A capture as the hot key runs it, with other applications in front: separate processes with windows
// of their own. The accessibility bus is off, as on most desktops.
namespace {

constexpr auto editorArgument = "--editor";
constexpr auto terminalArgument = "--terminal";
constexpr auto ownPrimaryArgument = "--own-primary";

const QString editorText = QStringLiteral("selected in the editor");
const QString terminalText = QStringLiteral("selected in the terminal");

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
// holds a pseudo-terminal master and has a window class that no list of terminals knows.
int runApplication(int argc, char **argv, bool terminal)
{
    int master = -1;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0)
            return 1;
        qputenv("RESOURCE_NAME", "worksh");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(terminal ? QStringLiteral("Worksh") : QStringLiteral("Editor"));
    const QString text = terminal ? terminalText : editorText;
    CtrlCWatch watch;
    app.installEventFilter(&watch);
    SelectedTextWindow window(terminal ? QStringLiteral("Worksh") : QStringLiteral("Editor"), text);
    if (QCoreApplication::arguments().contains(QString::fromLatin1(ownPrimaryArgument)))
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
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
    bool receivedCtrlC()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains("ctrl+c");
    }
    // Up and in front, as the window manager says.
    bool inFront(X11Input &x11)
    {
        return QTest::qWaitFor([&] {
            const std::optional<X11Input::ActiveWindow> active = x11.activeWindow();
            return active && active->pid == pid();
        }, 30000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct Capture {
    std::optional<TextCaptureService::Result> result;
    int alerts = 0;
};

Capture capture()
{
    Capture outcome;
    NamedFrontDesktop desktop(QStringLiteral("Front"));
    TextCaptureService service(desktop);
    QObject::connect(&service, &TextCaptureService::permissionAlertRequested, &service,
                     [&outcome, &service](const TextCaptureService::PermissionAlert &) {
                         ++outcome.alerts;
                         service.answerPermissionAlert(false);
                     });
    if (service.captureSelectedText([&outcome](const TextCaptureService::Result &result) { outcome.result = result; }))
        (void)QTest::qWaitFor([&] { return outcome.result.has_value(); }, 15000);
    return outcome;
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
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], editorArgument) == 0)
        return runApplication(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], terminalArgument) == 0)
        return runApplication(argc, argv, true);
    QApplication app(argc, argv);
    TextCaptureOnX11Test test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TextCaptureOnX11.moc"
