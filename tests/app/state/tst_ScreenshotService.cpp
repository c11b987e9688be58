// kivo-test-env: x11
#include "support/FakeScreenshotTool.h"
#include "app/state/ScreenshotService.h"
#include "platform/ScreenshotTool.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Needed so ScreenshotType can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ScreenshotType)

namespace {

// done is kept apart from result because a default Result cannot show whether the callback ever
// ran.
struct Outcome {
    bool done = false;
    ScreenshotService::Result result;
};

// Runs one capture to its end.
Outcome capture(ScreenshotService &service, ScreenshotType type)
{
    // Shared ownership keeps the Outcome alive for the callback even if the wait below times out
    // and this function returns first.
    auto outcome = std::make_shared<Outcome>();
    service.captureScreenshot(type, [outcome](const ScreenshotService::Result &result) {
        outcome->done = true;
        outcome->result = result;
    });
    // qWaitFor spins the event loop for up to 10 s. On timeout it only warns, and callers detect
    // that through done being false.
    if (!QTest::qWaitFor([&] { return outcome->done; }, 10000))
        qWarning("capture did not end");
    return *outcome;
}

QString folder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kivo-screenshots");
}

QStringList leftovers()
{
    // Hidden is included so that dot-files count as leftovers too.
    return QDir(folder()).entryList(QDir::Files | QDir::Hidden);
}

std::optional<ScreenshotService::Error> errorOf(const Outcome &outcome)
{
    // get_if yields null when the result holds an image, which maps to nullopt.
    if (const auto *error = std::get_if<ScreenshotService::Error>(&outcome.result))
        return *error;
    return std::nullopt;
}

} // namespace

class ScreenshotServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the fake tool's behaviour and the expected tool arguments without the
    // trailing output path. It also gives an error enum as an int, or -1 when an image is
    // expected.
    void eachKindRunsTheToolAndEndsAsItSays_data()
    {
        using E = ScreenshotService::Error;
        QTest::addColumn<ScreenshotType>("type");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("error"); // -1: an image
        const QStringList window = {"--select", "--tolerance=9999999", "--noopengl", "--format=png"};
        const QStringList area = {"--select", "--noopengl", "--format=png"};
        const QStringList full = {"--format=png"};
        QTest::newRow("window ok") << ScreenshotType::Window << "ok" << window << -1;
        QTest::newRow("area ok") << ScreenshotType::Interactive << "ok" << area << -1;
        QTest::newRow("full ok") << ScreenshotType::FullScreen << "ok" << full << -1;
        QTest::newRow("window fails") << ScreenshotType::Window << "fail" << window << int(E::WindowCaptureFailed);
        QTest::newRow("area fails") << ScreenshotType::Interactive << "fail" << area
                                    << int(E::InteractiveCaptureFailed);
        QTest::newRow("full fails") << ScreenshotType::FullScreen << "fail" << full << int(E::FullScreenCaptureFailed);
        QTest::newRow("no file") << ScreenshotType::Window << "nofile" << window << int(E::CaptureOutputMissing);
        QTest::newRow("empty file") << ScreenshotType::FullScreen << "empty" << full << int(E::CaptureOutputMissing);
        // Only this row expects Cancelled. The next row's tool fails with text about cancelling,
        // yet it must still count as a plain window failure.
        QTest::newRow("Escape in the selection") << ScreenshotType::Interactive << "cancel" << area
                                                 << int(E::Cancelled);
        QTest::newRow("a failure that speaks of cancelling") << ScreenshotType::Window << "failcancelled" << window
                                                             << int(E::WindowCaptureFailed);
    }

    void eachKindRunsTheToolAndEndsAsItSays()
    {
        QFETCH(ScreenshotType, type);
        QFETCH(QString, behaviour);
        QFETCH(QStringList, options);
        QFETCH(int, error);
        FakeScreenshotTool tool;
        tool.setBehaviour(behaviour);
        ScreenshotService service;
        service.tool().setProgram(tool.program());

        const Outcome outcome = capture(service, type);
        QVERIFY(outcome.done);
        if (error < 0) {
            QVERIFY(std::holds_alternative<QImage>(outcome.result));
            QCOMPARE(std::get<QImage>(outcome.result).size(), QSize(40, 30));
        } else {
            QCOMPARE(errorOf(outcome), std::optional(ScreenshotService::Error(error)));
        }
        QCOMPARE(tool.runs().size(), 1);
        QStringList arguments = tool.runs().first();
        // The output path is always the last argument, so it is removed before the remaining
        // options are compared exactly.
        const QString path = arguments.takeLast();
        QCOMPARE(arguments, options);
        // The path must be the private folder plus kivo-screenshot-, an uppercase UUID and .png.
        // The folder is escaped because it is inserted into the pattern as literal text.
        QVERIFY2(QRegularExpression(QStringLiteral("^%1/kivo-screenshot-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$")
                                        .arg(QRegularExpression::escape(folder())))
                     .match(path)
                     .hasMatch(),
                 qPrintable(path));
        // The fake tool records the folder's mode when it runs. One run saw mode 700.
        QCOMPARE(tool.folderModes(), QStringList{"700"});
        // No file may remain, whether the capture produced an image or an error.
        QCOMPARE(leftovers(), QStringList());
    }

    void twoCapturesUseTwoFilesAndLeaveNone()
    {
        FakeScreenshotTool tool;
        ScreenshotService service;
        service.tool().setProgram(tool.program());
        QVERIFY(capture(service, ScreenshotType::FullScreen).done);
        QVERIFY(capture(service, ScreenshotType::FullScreen).done);
        QCOMPARE(tool.runs().size(), 2);
        // Each capture gets its own output path.
        QVERIFY(tool.runs().at(0).last() != tool.runs().at(1).last());
        QCOMPARE(leftovers(), QStringList());
    }

    void cancellingWhileTheToolWaitsTerminatesItAndRemovesTheFile_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::newRow("a tool that ends when asked") << "wait";
        QTest::newRow("a tool deaf to SIGTERM") << "hang";
    }

    void cancellingWhileTheToolWaitsTerminatesItAndRemovesTheFile()
    {
        QFETCH(QString, behaviour);
        FakeScreenshotTool tool;
        tool.setBehaviour(behaviour);
        ScreenshotService service;
        service.tool().setProgram(tool.program());
        // A short grace between asking the tool to end and killing it keeps the hang case quick.
        service.tool().setTerminateGrace(200);
        auto outcome = std::make_shared<Outcome>();
        service.captureScreenshot(ScreenshotType::Interactive, [outcome](const ScreenshotService::Result &result) {
            outcome->done = true;
            outcome->result = result;
        });
        // The tool has started (and created its file).
        QTRY_COMPARE(tool.runs().size(), 1);
        // The cancel must come only after the tool's file exists, so the test proves that
        // cancelling removes it.
        QTRY_COMPARE(leftovers().size(), 1);
        // Cancelling logs this info message. Expecting it both silences it and makes its absence
        // fail the test.
        QTest::ignoreMessage(QtInfoMsg, "Screenshot capture cancelled");
        service.cancel();
        QTRY_VERIFY(outcome->done);
        QCOMPARE(errorOf(*outcome), std::optional(ScreenshotService::Error::Cancelled));
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(!service.tool().isRunning());
        // In the hang row the tool ignores SIGTERM, so it only dies after the grace runs out and
        // it is killed.
        QVERIFY(!FakeScreenshotTool::isAlive(tool.processes().first()));
    }

    void cancelledIsToldFromFailedByStatusOutputAndPictureTogether_data()
    {
        using O = ScreenshotTool::Outcome;
        // The rows hold every input fixed but one. A capture counts as cancelled only with exit
        // status 1, no crash, a stderr line that is exactly the message (even after other lines),
        // and no picture written.
        const QByteArray cancel = ScreenshotTool::cancelMessage + '\n';
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<bool>("wroteOutput");
        QTest::addColumn<int>("outcome");
        QTest::newRow("written") << 0 << false << QByteArray() << true << int(O::Succeeded);
        QTest::newRow("Escape") << 1 << false << cancel << false << int(O::CancelledByUser);
        QTest::newRow("Escape after a warning") << 1 << false << "slop: no compositor\n" + cancel << false
                                                << int(O::CancelledByUser);
        QTest::newRow("the message, another status") << 2 << false << cancel << false << int(O::Failed);
        QTest::newRow("the message, a picture written") << 1 << false << cancel << true << int(O::Failed);
        QTest::newRow("the message within another line") << 1 << false << "Error: " + cancel << false << int(O::Failed);
        QTest::newRow("one word of it") << 1 << false << QByteArray("capture cancelled\n") << false << int(O::Failed);
        QTest::newRow("a failure") << 1 << false << QByteArray("Failed to open X display\n") << false
                                   << int(O::Failed);
        QTest::newRow("killed by a signal") << 0 << true << cancel << false << int(O::Failed);
    }

    void cancelledIsToldFromFailedByStatusOutputAndPictureTogether()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);
        QFETCH(QByteArray, errors);
        QFETCH(bool, wroteOutput);
        QFETCH(int, outcome);
        // outcomeOf is a plain static function, so no process runs here.
        QCOMPARE(ScreenshotTool::outcomeOf(exitCode, crashed, errors, wroteOutput), ScreenshotTool::Outcome(outcome));
    }

    void aFullScreenToolThatNeverEndsIsEndedAtTheLimitAndTheNextCaptureWorks()
    {
        FakeScreenshotTool tool;
        tool.setBehaviour(QStringLiteral("hang")); // deaf to SIGTERM: SIGKILL ends it
        ScreenshotService service;
        service.tool().setProgram(tool.program());
        // Long enough for the script to start and say who it is on a loaded machine.
        service.tool().setFullScreenTimeLimit(1500);
        service.tool().setTerminateGrace(200);
        // Only full-screen captures have a time limit. Area and window captures may run
        // indefinitely.
        QCOMPARE(service.tool().timeLimitMs(ScreenshotTool::Mode::Area), std::nullopt);
        QCOMPARE(service.tool().timeLimitMs(ScreenshotTool::Mode::Window), std::nullopt);
        // Ending the tool at the limit is logged as critical, and the capture reports the
        // full-screen error.
        QTest::ignoreMessage(QtCriticalMsg, "The screen-capture program did not finish in time and was ended");
        QCOMPARE(errorOf(capture(service, ScreenshotType::FullScreen)),
                 std::optional(ScreenshotService::Error::FullScreenCaptureFailed));
        QCOMPARE(tool.processes().size(), 1);
        // QTRY is used because the kill after the grace may land after the callback has already
        // reported.
        QTRY_VERIFY(!FakeScreenshotTool::isAlive(tool.processes().first()));
        QCOMPARE(leftovers(), QStringList());

        tool.setBehaviour(QStringLiteral("ok"));
        // The limit is restored to the default before the next capture, which must then succeed
        // with the same service.
        service.tool().setFullScreenTimeLimit(ScreenshotTool::fullScreenTimeLimitMs);
        QVERIFY(std::holds_alternative<QImage>(capture(service, ScreenshotType::FullScreen).result));
    }

    void quittingEndsARunningTool()
    {
        FakeScreenshotTool tool;
        tool.setBehaviour(QStringLiteral("hang"));
        {
            ScreenshotService service;
            service.tool().setProgram(tool.program());
            // A capture cut short by destroying the service must never call its callback.
            service.captureScreenshot(ScreenshotType::Interactive, [](const ScreenshotService::Result &) {
                QFAIL("a capture ended by quitting reports nothing");
            });
            // The tool must have started and created its file before the service goes out of
            // scope.
            QTRY_COMPARE(leftovers().size(), 1);
        }
        // Destroying the service ended the tool, even one deaf to SIGTERM, and removed its file.
        QVERIFY(!FakeScreenshotTool::isAlive(tool.processes().first()));
        QCOMPARE(leftovers(), QStringList());
    }

    void aToolThatCannotStartFailsWithTheKindsError()
    {
        ScreenshotService service;
        // A program that cannot start maps to the error of the requested kind, not to a separate
        // error.
        service.tool().setProgram(QStringLiteral("/nonexistent/maim"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to launch screencapture: .+"));
        const Outcome outcome = capture(service, ScreenshotType::Window);
        QCOMPARE(errorOf(outcome), std::optional(ScreenshotService::Error::WindowCaptureFailed));
        QCOMPARE(leftovers(), QStringList());
    }

    void thePrivateFolderIsMadePrivateAndAForeignOneIsRefused()
    {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        // Group and other bits are added on purpose; privateDirectory must still return the path
        // and clear them.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                            | QFile::ExeOther);
        QCOMPARE(ScreenshotTool::privateDirectory(), std::optional(folder()));
        QCOMPARE(QFileInfo(folder()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
                 QFile::Permissions());

        // A symbolic link in its place is not followed.
        QDir(folder()).removeRecursively();
        QTemporaryDir elsewhere;
        // A symbolic link at the folder's path makes privateDirectory return nothing, so the
        // capture fails with NoPrivateFolder before any tool runs.
        QVERIFY(QFile::link(elsewhere.path(), folder()));
        QCOMPARE(ScreenshotTool::privateDirectory(), std::nullopt);
        FakeScreenshotTool tool;
        ScreenshotService service;
        service.tool().setProgram(tool.program());
        QCOMPARE(errorOf(capture(service, ScreenshotType::FullScreen)),
                 std::optional(ScreenshotService::Error::NoPrivateFolder));
        QCOMPARE(tool.runs().size(), 0);
        // QFile::remove deletes the link itself, so later tests start without it.
        QFile::remove(folder());
    }

    void theRealToolTakesTheWholeScreen()
    {
        // No program is set, so the service's default tool runs against the display the test
        // environment provides.
        ScreenshotService service;
        const Outcome outcome = capture(service, ScreenshotType::FullScreen);
        QVERIFY(std::holds_alternative<QImage>(outcome.result));
        QCOMPARE(std::get<QImage>(outcome.result).size(), QSize(1280, 800));
        QCOMPARE(leftovers(), QStringList());
    }
};

QTEST_GUILESS_MAIN(ScreenshotServiceTest)
#include "tst_ScreenshotService.moc"
