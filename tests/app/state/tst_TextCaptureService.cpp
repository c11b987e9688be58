/*
 * Drives TextCaptureService against FakeTextCaptureDesktop, which stands in for the desktop and
 * counts what the service asks of it. Each test sets the fake's fields (the focused object's text,
 * PRIMARY and its owner, what the copy keystroke puts on the clipboard, the front window's
 * properties, trust), runs captures through run() and then checks the result, the fake's counters
 * (keystrokes, accessible reads, the process asked about) and the user's clipboard. The tables
 * follow the order in which the service looks: the focused accessible object, then PRIMARY owned
 * by the front process, then the copy keystroke. AlertUser scripts the permission alert, and the
 * last test follows a capture through TextCaptureManager into a ChatViewModel and
 * NotificationCenter.
 */
#include "app/state/TextCaptureManager.h"
#include "app/state/TextCaptureService.h"
#include "engine/ChatViewModel.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "support/FakeTextCaptureDesktop.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The user in front of the permission alert, as the test scripts them.
struct AlertUser {
    // Whether the accessibility bus is on once the alert has been seen.
    bool trustedAfterAlert = false;
    // Holds a value: the alert is answered at once with it. Holds nothing: the capture is left
    // waiting on an open alert.
    std::optional<bool> answer = false; // nothing: the alert stays open
    int alerts = 0;
    TextCaptureService::PermissionAlert alert;

    // Each alert is counted and kept. The fake's trust is set before the answer, so any check the
    // service makes after the answer sees the new value.
    void watch(TextCaptureService &service, FakeTextCaptureDesktop &desktop)
    {
        QObject::connect(&service, &TextCaptureService::permissionAlertRequested, &service,
                         [this, &service, &desktop](const TextCaptureService::PermissionAlert &shown) {
                             ++alerts;
                             alert = shown;
                             desktop.trusted = trustedAfterAlert;
                             if (answer)
                                 service.answerPermissionAlert(*answer);
                         });
    }
};

// done stays false when captureSelectedText refuses to start or the callback does not come within
// run's 8 s wait.
struct Capture {
    bool done = false;
    TextCaptureService::Result result;
    qint64 elapsedMs = 0;
};

// The callback holds its own shared_ptr to the Capture, so a callback that comes after run has
// returned writes to live memory. elapsedMs is measured from just before the call to the callback.
Capture run(TextCaptureService &service)
{
    auto capture = std::make_shared<Capture>();
    QElapsedTimer clock;
    clock.start();
    const bool started = service.captureSelectedText([capture, clock](const TextCaptureService::Result &result) {
        capture->done = true;
        capture->result = result;
        capture->elapsedMs = clock.elapsed();
    });
    if (started)
        (void)QTest::qWaitFor([&] { return capture->done; }, 8000);
    return *capture;
}

std::optional<TextCaptureService::Error> errorOf(const Capture &capture)
{
    if (const auto *error = std::get_if<TextCaptureService::Error>(&capture.result))
        return *error;
    return std::nullopt;
}

// Every error maps to "<error>", the value the data tables use as expected text for a failed
// capture.
QString textOf(const Capture &capture)
{
    const auto *text = std::get_if<CapturedText>(&capture.result);
    return text ? text->text : QStringLiteral("<error>");
}

// A clipboard item with several representations.
QMimeData *richClipboard()
{
    auto *data = new QMimeData;
    data->setText(QStringLiteral("the user's own text"));
    data->setHtml(QStringLiteral("<b>the user's own text</b>"));
    // The explicit length of 9 keeps the bytes after the leading zero byte, which a C-string
    // constructor would stop at.
    data->setData(QStringLiteral("application/x-kivo-test"), QByteArray("\x00\x01\xff bytes", 9));
    return data;
}

// Snapshots every format's bytes. With no mime data the map is empty. Tests compare snapshots from
// before and after a capture to prove each representation came back.
QMap<QString, QByteArray> clipboardContents()
{
    QMap<QString, QByteArray> contents;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return contents;
    for (const QString &format : data->formats())
        contents.insert(format, data->data(format));
    return contents;
}

} // namespace

class TextCaptureServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears the clipboard so each test starts from empty;
    // aWindowThatComesToTheFrontMeanwhileGetsNoKeystroke relies on that.
    void init() { QGuiApplication::clipboard()->clear(); }

    // A null string leaves the fake's default in place, while "" sets an empty value. So "empty
    // selection: primary" gives an empty selected object and falls through to PRIMARY, and "blanks
    // are a selection" shows that "   " is returned as it is. keystrokes is how many copy
    // keystrokes the service sends.
    void whereTheTextComesFrom_data()
    {
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("primaryOwner"); // "front", "front process", "other", "none"
        QTest::addColumn<QString>("copies");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("keystrokes");
        QTest::newRow("focused object") << "hello world" << "older" << "front" << "copied" << false << "hello world" << 0;
        QTest::newRow("blanks are a selection") << "   " << QString() << "front" << QString() << false << "   " << 0;
        QTest::newRow("empty selection: primary")
            << "" << "from primary" << "front" << "copied" << false << "from primary" << 0;
        QTest::newRow("primary of a window of the front process")
            << "" << "from primary" << "front process" << "copied" << false << "from primary" << 0;
        QTest::newRow("then the copy") << QString() << QString() << "front" << "copied" << false << "copied" << 1;
        QTest::newRow("another application's primary is never read")
            << QString() << "from the editor" << "other" << "copied" << false << "copied" << 1;
        QTest::newRow("nobody's primary") << QString() << "stale" << "none" << "copied" << false << "copied" << 1;
        // With a terminal in front and an empty PRIMARY, nothing is left to try: the copy is never
        // sent, even though the fake would copy something.
        QTest::newRow("never a copy in a terminal") << QString() << "" << "front" << "copied" << true << "<error>" << 0;
        QTest::newRow("a terminal's own primary") << QString() << "ls -l" << "front" << QString() << true << "ls -l" << 0;
        QTest::newRow("a terminal in front, an editor's primary")
            << QString() << "from the editor" << "other" << "copied" << true << "<error>" << 0;
    }

    // Each row also checks that the service asked about process 4242. The 60 ms wait lets queued
    // events run before the clipboard comparison.
    void whereTheTextComesFrom()
    {
        QFETCH(QString, accessible);
        QFETCH(QString, primary);
        QFETCH(QString, primaryOwner);
        QFETCH(QString, copies);
        QFETCH(bool, terminal);
        QFETCH(QString, expected);
        QFETCH(int, keystrokes);
        FakeTextCaptureDesktop fake;
        if (!accessible.isNull())
            fake.accessible = accessible;
        if (!primary.isNull())
            fake.primary = primary;
        if (primaryOwner == QLatin1String("front process"))
            fake.primaryOwner = TextCaptureService::SelectionOwner{0x600000, 4242};
        else if (primaryOwner == QLatin1String("other"))
            fake.primaryOwner = TextCaptureService::SelectionOwner{0x600000, 777};
        else if (primaryOwner == QLatin1String("none"))
            fake.primaryOwner.reset();
        if (!copies.isNull())
            fake.copies = copies;
        fake.front->terminal = terminal;
        QGuiApplication::clipboard()->setMimeData(richClipboard());
        const QMap<QString, QByteArray> before = clipboardContents();
        TextCaptureService service(fake);

        const Capture capture = run(service);
        QVERIFY(capture.done);
        QCOMPARE(textOf(capture), expected);
        if (expected == QLatin1String("<error>"))
            QCOMPARE(errorOf(capture), std::optional(TextCaptureService::Error::NoTextSelected));
        QCOMPARE(fake.keystrokes, keystrokes);
        QCOMPARE(fake.askedPid, std::optional<qint64>(4242));
        // Whatever the way, the user's clipboard is as it was, every representation of it.
        QTest::qWait(60);
        QCOMPARE(clipboardContents(), before);
        if (const auto *text = std::get_if<CapturedText>(&capture.result)) {
            QCOMPARE(text->sourceApp, QStringLiteral("Text Editor"));
            QCOMPARE(text->bundleIdentifier, std::optional<QString>(QStringLiteral("org.example.Editor")));
            QVERIFY(text->timestamp.isValid());
        }
    }

    // Only the first row allows a keystroke: a known process, no pseudo-terminal, no known
    // terminal class, the window's property confirming the process, and no key forwarding. Every
    // other row changes exactly one of these and expects no keystroke.
    void theCopyKeystrokeGoesOnlyToAProcessKnownNotToBeATerminal_data()
    {
        QTest::addColumn<bool>("hasPid");
        QTest::addColumn<int>("pseudoTerminal"); // -1: the process cannot be read
        QTest::addColumn<bool>("terminalClass");
        QTest::addColumn<bool>("confirmed");     // the window's own property names the same process
        QTest::addColumn<bool>("forwardsKeys");
        QTest::addColumn<int>("keystrokes");
        QTest::newRow("an editor") << true << 0 << false << true << false << 1;
        QTest::newRow("a terminal of an unknown class") << true << 1 << false << true << false << 0;
        QTest::newRow("a known terminal class") << true << 0 << true << true << false << 0;
        QTest::newRow("a process that cannot be read") << true << -1 << false << true << false << 0;
        QTest::newRow("a window whose process is not known") << false << 0 << false << false << false << 0;
        // Its process holds no pseudo-terminal, but it is not the one the window names: a terminal in
        // another PID namespace, or a window that lies.
        QTest::newRow("a window naming another process") << true << 0 << false << false << false << 0;
        QTest::newRow("a remote terminal or desktop") << true << 0 << false << true << true << 0;
    }

    void theCopyKeystrokeGoesOnlyToAProcessKnownNotToBeATerminal()
    {
        QFETCH(bool, hasPid);
        QFETCH(int, pseudoTerminal);
        QFETCH(bool, terminalClass);
        QFETCH(bool, confirmed);
        QFETCH(bool, forwardsKeys);
        QFETCH(int, keystrokes);
        FakeTextCaptureDesktop fake;
        fake.copies = QStringLiteral("copied");
        fake.accessible = QStringLiteral("");
        if (!hasPid)
            fake.front->pid.reset();
        // Maps -1 to nothing (unreadable), 1 to true and 0 to false.
        fake.pseudoTerminal = pseudoTerminal < 0 ? std::nullopt : std::optional<bool>(pseudoTerminal == 1);
        fake.front->terminal = terminalClass;
        fake.front->processConfirmed = confirmed;
        fake.front->forwardsKeys = forwardsKeys;
        TextCaptureService service(fake);
        const Capture capture = run(service);
        QCOMPARE(fake.keystrokes, keystrokes);
        QCOMPARE(textOf(capture), keystrokes ? QStringLiteral("copied") : QStringLiteral("<error>"));
        // Without the front window's process, no application's accessible object is read either.
        QCOMPARE(fake.accessibleReads, hasPid ? 1 : 0);
    }

    // With the fake's defaults the copy changes nothing. The service keeps waiting for at least
    // 450 ms, then gives up without a single clipboard change signal, so the clipboard is never
    // written back when it was never changed.
    void aCopyThatChangesNothingLeavesTheClipboardAloneAndEndsInHalfASecond()
    {
        FakeTextCaptureDesktop fake;
        QGuiApplication::clipboard()->setText(QStringLiteral("keep me"));
        QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
        TextCaptureService service(fake);
        const Capture capture = run(service);
        QCOMPARE(errorOf(capture), std::optional(TextCaptureService::Error::NoTextSelected));
        QCOMPARE(fake.keystrokes, 1);
        QVERIFY2(capture.elapsedMs >= 450, qPrintable(QString::number(capture.elapsedMs)));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));
    }

    // An empty clipboard before the copy has no formats at all afterwards, not an empty text.
    void anEmptyClipboardIsEmptyAgainAfterTheCopy()
    {
        FakeTextCaptureDesktop fake;
        fake.copies = QStringLiteral("selected");
        TextCaptureService service(fake);
        QCOMPARE(textOf(run(service)), QStringLiteral("selected"));
        QTest::qWait(60);
        QCOMPARE(clipboardContents(), (QMap<QString, QByteArray>()));
    }

    // After the keystroke, the clipboard is taken only from the front application: whatever another
    // program writes there meanwhile (a clipboard manager, a phone's clipboard sync) is neither
    // attached nor written over.
    void onlyTheFrontApplicationsCopyIsTaken_data()
    {
        // The rows differ only in the owner the fake reports after the copy. The "front's hidden
        // window" row names no process but shares its first value with the "front window" row.
        QTest::addColumn<QString>("owner"); // "front window", "front's hidden window", "front process", "other", "none"
        QTest::addColumn<QString>("expected");
        QTest::newRow("the front window") << "front window" << "copied";
        QTest::newRow("a hidden window of the front's X client") << "front's hidden window" << "copied";
        QTest::newRow("a window of the front's process") << "front process" << "copied";
        QTest::newRow("another program") << "other" << "<error>";
        QTest::newRow("nobody known") << "none" << "<error>";
    }

    // When the front owns the copy, the text is taken and "before" is put back. Otherwise the
    // capture fails and "copied" is left as the other program wrote it.
    void onlyTheFrontApplicationsCopyIsTaken()
    {
        QFETCH(QString, owner);
        QFETCH(QString, expected);
        FakeTextCaptureDesktop fake;
        fake.copies = QStringLiteral("copied");
        if (owner == QLatin1String("front window"))
            fake.clipboardHolder = TextCaptureService::SelectionOwner{0x400000, 4242, 0x400007};
        else if (owner == QLatin1String("front's hidden window"))
            fake.clipboardHolder = TextCaptureService::SelectionOwner{0x400000, std::nullopt, 0x400002};
        else if (owner == QLatin1String("front process"))
            fake.clipboardHolder = TextCaptureService::SelectionOwner{0x600000, 4242, 0x600003};
        else if (owner == QLatin1String("other"))
            fake.clipboardHolder = TextCaptureService::SelectionOwner{0x600000, 777, 0x600003};
        else
            fake.clipboardHolder.reset();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        TextCaptureService service(fake);

        const Capture capture = run(service);
        QCOMPARE(textOf(capture), expected);
        QCOMPARE(fake.keystrokes, 1);
        QTest::qWait(60);
        // The front application's copy is replaced by what was there; another program's write stays.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 expected == QLatin1String("copied") ? QStringLiteral("before") : QStringLiteral("copied"));
    }

    // Another program writes first; the front application's own copy that follows is still taken.
    void theFrontApplicationsCopyAfterAnotherProgramsWriteIsTaken()
    {
        // The holder starts as process 777, so the first write is passed over.
        FakeTextCaptureDesktop fake;
        const TextCaptureService::SelectionOwner front{0x400000, std::nullopt, 0x400002};
        fake.clipboardHolder = TextCaptureService::SelectionOwner{0x600000, 777, 0x600003};
        fake.copies = QStringLiteral("from the password manager");
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        TextCaptureService service(fake);
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &service, [&fake, &service, front] {
            if (QGuiApplication::clipboard()->text() != QLatin1String("from the password manager"))
                return;
            // Two poll intervals let at least one poll see the other program's write before the
            // front's own copy replaces it and the holder becomes the front.
            QTimer::singleShot(2 * TextCaptureService::clipboardPollMs, &service, [&fake, front] {
                fake.clipboardHolder = front;
                QGuiApplication::clipboard()->setText(QStringLiteral("selected in the editor"));
            });
        });

        const Capture capture = run(service);
        QCOMPARE(textOf(capture), QStringLiteral("selected in the editor"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // The fake reports the modifiers held for 6 checks. The capture takes at least 6 poll
    // intervals, so there is one check per interval, and afterwards the fake's counter must read
    // -1.
    void theCopyWaitsUntilTheHotKeysModifiersAreReleased()
    {
        FakeTextCaptureDesktop fake;
        fake.copies = QStringLiteral("selected");
        fake.heldChecks = 6;
        TextCaptureService service(fake);
        const Capture capture = run(service);
        QCOMPARE(textOf(capture), QStringLiteral("selected"));
        QCOMPARE(fake.heldChecks, -1);
        QVERIFY(capture.elapsedMs >= 6 * TextCaptureService::clipboardPollMs);

        // Held for good: no keystroke at all.
        FakeTextCaptureDesktop stuck;
        stuck.copies = QStringLiteral("selected");
        // 1000 held checks outlast the service's wait for release, so it gives up with
        // NoTextSelected and sends nothing.
        stuck.heldChecks = 1000;
        TextCaptureService second(stuck);
        QCOMPARE(errorOf(run(second)), std::optional(TextCaptureService::Error::NoTextSelected));
        QCOMPARE(stuck.keystrokes, 0);
    }

    // The user switches to another window (Alt+Tab, a window that opens) while still holding the hot
    // key's modifiers: the keystroke meant for the editor reaches nobody.
    void aWindowThatComesToTheFrontMeanwhileGetsNoKeystroke_data()
    {
        QTest::addColumn<bool>("sameProcess");
        QTest::newRow("a window of another process") << false;
        QTest::newRow("another window of the same process") << true;
    }

    // The modifiers are held for 8 checks, and after 3 poll intervals the front window changes. A
    // new window id alone withholds the keystroke, even within the same process. The clipboard
    // stays as empty as init left it.
    void aWindowThatComesToTheFrontMeanwhileGetsNoKeystroke()
    {
        QFETCH(bool, sameProcess);
        FakeTextCaptureDesktop fake;
        fake.copies = QStringLiteral("copied");
        fake.heldChecks = 8;
        TextCaptureService service(fake);
        QTimer::singleShot(3 * TextCaptureService::clipboardPollMs, &service, [&fake, sameProcess] {
            fake.front->window = 0x600001;
            if (!sameProcess)
                fake.front->pid = 777;
        });
        const Capture capture = run(service);
        QCOMPARE(fake.heldChecks, -1);
        QCOMPARE(errorOf(capture), std::optional(TextCaptureService::Error::NoTextSelected));
        QCOMPARE(fake.keystrokes, 0);
        QCOMPARE(fake.keystrokesWithheld, 1);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // A null or empty name both become "Unknown App". With no front application the result is
    // NoFrontmostApp.
    void theFrontApplication_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << true << "Text Editor" << "Text Editor";
        QTest::newRow("without a name") << true << QString() << "Unknown App";
        QTest::newRow("empty name") << true << "" << "Unknown App";
        QTest::newRow("none") << false << QString() << "<error>";
    }

    void theFrontApplication()
    {
        QFETCH(bool, present);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        FakeTextCaptureDesktop fake;
        fake.accessible = QStringLiteral("text");
        if (!present)
            fake.front.reset();
        else
            fake.front->name = name.isNull() ? std::nullopt : std::optional(name);
        TextCaptureService service(fake);
        const Capture capture = run(service);
        if (!present) {
            QCOMPARE(errorOf(capture), std::optional(TextCaptureService::Error::NoFrontmostApp));
            // With no front application, the service never asks the fake about any process.
            QVERIFY(!fake.askedPid);
        } else {
            QCOMPARE(std::get<CapturedText>(capture.result).sourceApp, expected);
        }
    }

    // With trust off the focused object is never read, but PRIMARY and then the copy still give
    // text. Because both runs find something, no alert comes.
    void withTheAccessibilityBusOffTheOtherWaysStillWork()
    {
        FakeTextCaptureDesktop fake;
        fake.trusted = false;
        fake.accessible = QStringLiteral("never read");
        fake.primary = QStringLiteral("from primary");
        TextCaptureService service(fake);
        AlertUser user;
        user.watch(service, fake);
        QCOMPARE(textOf(run(service)), QStringLiteral("from primary"));
        fake.primary.reset();
        fake.copies = QStringLiteral("copied");
        QCOMPARE(textOf(run(service)), QStringLiteral("copied"));
        QCOMPARE(fake.accessibleReads, 0);
        QCOMPARE(user.alerts, 0);
    }

    void whenNothingWasFoundWithTheBusOffTheAlertComesOncePerRun_data()
    {
        QTest::addColumn<bool>("openSettings");
        QTest::addColumn<bool>("grantedMeanwhile");
        QTest::addColumn<bool>("settingsProgram");
        QTest::newRow("cancel") << false << false << true;
        QTest::newRow("open settings, not granted") << true << false << true;
        QTest::newRow("open settings, granted") << true << true << true;
        QTest::newRow("no settings program") << false << false << false;
    }

    // The only text is in the accessible object, so the alert comes. The capture lasts at least
    // permissionWaitMs, and if trust was granted during the alert the object is read afterwards. A
    // second run on the same service gets no alert.
    void whenNothingWasFoundWithTheBusOffTheAlertComesOncePerRun()
    {
        QFETCH(bool, openSettings);
        QFETCH(bool, grantedMeanwhile);
        QFETCH(bool, settingsProgram);
        FakeTextCaptureDesktop fake;
        fake.trusted = false;
        fake.settingsProgram = settingsProgram;
        fake.accessible = QStringLiteral("hello");
        fake.front->terminal = true; // nothing but the accessible object could tell
        TextCaptureService service(fake);
        AlertUser user;
        user.trustedAfterAlert = grantedMeanwhile;
        user.answer = openSettings;
        user.watch(service, fake);
        const Capture capture = run(service);
        QCOMPARE(user.alerts, 1);
        QCOMPARE(fake.settingsOpened, openSettings ? 1 : 0);
        QVERIFY(capture.elapsedMs >= TextCaptureService::permissionWaitMs);
        if (grantedMeanwhile)
            QCOMPARE(textOf(capture), QStringLiteral("hello"));
        else
            QCOMPARE(errorOf(capture), std::optional(TextCaptureService::Error::NoTextSelected));

        // The alert's text matches what its buttons can do.
        QCOMPARE(user.alert.title, QStringLiteral("Assistive Technologies Are Off"));
        // The alert text must name the toolkit-accessibility setting whether or not a settings
        // program was found.
        QVERIFY(user.alert.text.contains(QStringLiteral("toolkit-accessibility true")));
        if (settingsProgram) {
            QCOMPARE(user.alert.openButton, QStringLiteral("Open Accessibility Settings"));
            QCOMPARE(user.alert.closeButton, QStringLiteral("Cancel"));
            QVERIFY(user.alert.text.contains(QStringLiteral("After clicking \"Open Accessibility Settings\"")));
        } else {
            QCOMPARE(user.alert.openButton, QString());
            QCOMPARE(user.alert.closeButton, QStringLiteral("OK"));
            QVERIFY(!user.alert.text.contains(QStringLiteral("Open Accessibility Settings")));
            QVERIFY(user.alert.text.contains(QStringLiteral("No accessibility settings program was found")));
        }

        // Not again in this run.
        fake.trusted = false;
        QCOMPARE(errorOf(run(service)), std::optional(TextCaptureService::Error::NoTextSelected));
        QCOMPARE(user.alerts, 1);
    }

    // The unanswered alert keeps the first capture running. A second call then returns false and
    // its callback never runs, which the QFAIL inside it would report.
    void oneCaptureAtATime()
    {
        FakeTextCaptureDesktop fake;
        fake.trusted = false;
        TextCaptureService service(fake);
        AlertUser user;
        user.answer.reset(); // the alert stays open
        user.watch(service, fake);
        QVERIFY(service.captureSelectedText([](const TextCaptureService::Result &) {}));
        QTRY_COMPARE(user.alerts, 1);
        QVERIFY(service.isCapturing());
        QVERIFY(!service.captureSelectedText([](const TextCaptureService::Result &) { QFAIL("second capture ran"); }));
        QCOMPARE(user.alerts, 1);
    }

    // Each captured text adds one entry to the chat and one focusTextInput post. focusPosts
    // reaches 2 after the two successes and stays there through both failures, which show only a
    // critical log line, or the alert when trust is off.
    void theManagerAddsTheTextAndFocusesTheInput()
    {
        FakeTextCaptureDesktop fake;
        fake.accessible = QStringLiteral("first");
        auto *service = new TextCaptureService(fake);
        AlertUser user;
        user.watch(*service, fake);
        TextCaptureManager manager(service);
        ChatViewModel chat;
        manager.setChatViewModel(&chat);
        int focusPosts = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::focusTextInput,
                                                        [&](const Notification &) { ++focusPosts; });

        manager.captureSelectedText();
        QTRY_COMPARE(chat.selectedTexts().size(), 1);
        QCOMPARE(focusPosts, 1);
        fake.accessible = QStringLiteral("second");
        manager.captureSelectedText();
        QTRY_COMPARE(chat.selectedTexts().size(), 2);
        QCOMPARE(chat.selectedTexts().last().text, QStringLiteral("second"));
        QCOMPARE(chat.selectedTexts().last().sourceApp, QStringLiteral("Text Editor"));

        // Nothing selected: one log line, nothing visible.
        fake.accessible.reset();
        fake.front->terminal = true;
        QTest::ignoreMessage(QtCriticalMsg, "Error capturing text: No text is selected in the current application");
        manager.captureSelectedText();
        QTRY_VERIFY(!service->isCapturing());
        QTest::qWait(50);
        QCOMPARE(chat.selectedTexts().size(), 2);
        QCOMPARE(focusPosts, 2);

        // With the accessibility bus off, the alert is the one thing the user sees.
        fake.trusted = false;
        QTest::ignoreMessage(QtCriticalMsg, "Error capturing text: No text is selected in the current application");
        manager.captureSelectedText();
        // The timeout is longer than QTRY_VERIFY's default because this run goes through the
        // permission alert.
        QTRY_VERIFY_WITH_TIMEOUT(!service->isCapturing(), 5000);
        QCOMPARE(user.alerts, 1);
        QCOMPARE(focusPosts, 2);
        QCOMPARE(chat.selectedTexts().size(), 2);
    }
};

// Supplies main and the application object that the clipboard calls need.
QTEST_MAIN(TextCaptureServiceTest)
#include "tst_TextCaptureService.moc"
