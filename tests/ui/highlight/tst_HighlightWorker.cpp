#include "ui/highlight/HighlightWorker.h"

#include "support/ProcessThreads.h"

#include <QFile>
#include <QTest>

#include <sched.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

bool mapsJavaScriptCore(qint64 process)
{
    QFile maps(process ? QStringLiteral("/proc/%1/maps").arg(process) : QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libjavascriptcoregtk");
}

bool isGone(qint64 process)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(process));
}

} // namespace

// The helper hosts JavaScriptCore VMs the way it does for the app. JavaScriptCore's collection timers
// are made to fire within milliseconds of a collection (the helper inherits the settings), and the helper
// is left idle between bursts of jobs so that they would be dispatched if anything there dispatched them.
class HighlightWorkerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Read once, when the first VM is made: the timers' delay shrinks as these grow.
        qputenv("JSC_percentCPUPerMBForFullTimer", "1000000");
        qputenv("JSC_percentCPUPerMBForEdenTimer", "1000000");
        qputenv("JSC_collectionTimerMaxPercentCPU", "1");
    }

    void survivesCollectionTimersBetweenBursts()
    {
        QObject context;
        for (int burst = 0; burst < 12; ++burst) {
            constexpr int jobs = 8;
            int answered = 0;
            int highlighted = 0;
            for (int i = 0; i < jobs; ++i) {
                // Named and auto-detected languages: the helpers' VMs take part in the second.
                QString code;
                for (int line = 0; code.size() < 1400; ++line)
                    code += QStringLiteral("def step_%1_%2(values):\n    return [v * %1 for v in values if v > %2]\n")
                                .arg(burst).arg(line + i);
                const QString language = i % 2 ? QString() : QStringLiteral("python");
                HighlightWorker::shared().highlight(code, language, &context,
                                                    [&](std::optional<HighlightMarkup> markup) {
                                                        ++answered;
                                                        if (markup && markup->text.startsWith(u"def step_"))
                                                            ++highlighted;
                                                    });
            }
            QTRY_COMPARE_WITH_TIMEOUT(answered, jobs, 60000);
            QCOMPARE(highlighted, jobs);
            QTest::qWait(350); // idle: a timer due now would fire here
        }
    }

    // Once the jobs stop, the helper collects its VMs' garbage (the helpers' too, after an
    // auto-detection), and highlights as before afterwards.
    void collectsGarbageWhenIdleAndHighlightsAfter()
    {
        QObject context;
        const QString code = QStringLiteral("def total(values):\n    return sum(v for v in values if v > 0)\n");
        for (int round = 0; round < 3; ++round) {
            const int collections = HighlightWorker::shared().collections();
            int highlighted = 0;
            for (const QString &language : {QStringLiteral("python"), QString()}) {
                HighlightWorker::shared().highlight(code, language, &context, [&](std::optional<HighlightMarkup> markup) {
                    if (markup && markup->text.startsWith(u"def total"))
                        ++highlighted;
                });
            }
            QTRY_COMPARE_WITH_TIMEOUT(highlighted, 2, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(HighlightWorker::shared().collections(), collections + 1, 30000);
        }
    }

    // The helper is let go (its VMs with it) once a closed conversation's jobs are done, and ends; a new one
    // is started for the next job, which is highlighted as before; asking again without a helper lets
    // nothing go.
    void theEngineIsLetGoAndMadeAnew()
    {
        QObject context;
        const QString code = QStringLiteral("def total(values):\n    return sum(v for v in values if v > 0)\n");
        HighlightWorker &worker = HighlightWorker::shared();
        for (int round = 0; round < 2; ++round) {
            int highlighted = 0;
            for (const QString &language : {QStringLiteral("python"), QString()}) {
                worker.highlight(code, language, &context, [&](std::optional<HighlightMarkup> markup) {
                    if (markup && markup->text.startsWith(u"def total"))
                        ++highlighted;
                });
            }
            const qint64 helper = worker.helperProcessId();
            QVERIFY(helper);
            const int releases = worker.releases();
            worker.releaseEngine(); // given after the jobs: it waits for them
            QTRY_COMPARE_WITH_TIMEOUT(highlighted, 2, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(worker.releases(), releases + 1, 30000);
            QVERIFY(isGone(helper));
            QCOMPARE(worker.helperProcessId(), 0);
            worker.releaseEngine();
            QTest::qWait(200);
            QCOMPARE(worker.releases(), releases + 1);
        }
    }

    // JavaScriptCore is mapped into the helper, never into the app. Every thread of the helper (the helpers of
    // an auto-detection and the engine's own threads, its compilers and collectors, among them) is a
    // background one that never preempts the app's GUI thread when it wakes.
    void javaScriptCoreRunsOnlyInTheHelperOnBackgroundThreads()
    {
        QObject context;
        int highlighted = 0;
        for (const QString &language : {QStringLiteral("python"), QString()}) {
            HighlightWorker::shared().highlight(QStringLiteral("for i in range(3):\n    print(i)\n"), language, &context,
                                                [&](std::optional<HighlightMarkup> markup) { highlighted += bool(markup); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(highlighted, 2, 60000);
        const qint64 helper = HighlightWorker::shared().helperProcessId();
        QVERIFY(helper);
        QVERIFY(mapsJavaScriptCore(helper));
        QVERIFY(!mapsJavaScriptCore(0));
        // The engine may start a thread of its own after a job (a collection's helpers): it is adopted after
        // the next job or the idle collection, within a second or so.
        const auto ordinary = [helper] {
            QStringList names;
            for (const ProcessThreads::Thread &thread : ProcessThreads::of(helper)) {
                if (thread.policy != SCHED_BATCH)
                    names.append(thread.name);
            }
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ordinary(), QStringList(), 10000);
        QVERIFY(ProcessThreads::of(helper).size() > 1);
        QCOMPARE(sched_getscheduler(0), SCHED_OTHER); // the GUI thread, running this test
    }

    // A helper that is killed in the middle of a job leaves that block plain; the next block starts a new
    // helper and is coloured.
    void aHelperThatDiesMidJobLeavesThatCodePlainAndTheNextColoured()
    {
        HighlightWorker &worker = HighlightWorker::shared();
        QObject context;
        const QString code = QStringLiteral("def total(values):\n    return sum(v for v in values if v > 0)\n");
        std::optional<std::optional<HighlightMarkup>> answer;
        const auto keep = [&](std::optional<HighlightMarkup> markup) { answer = std::move(markup); };
        worker.highlight(code, QStringLiteral("python"), &context, keep);
        QTRY_VERIFY_WITH_TIMEOUT(answer && *answer, 60000); // the helper is up

        // Auto-detection of a long block: seconds of work for the helper.
        QString longCode;
        while (longCode.size() < 200000)
            longCode += code;
        answer.reset();
        worker.highlight(longCode, QString(), &context, keep);
        const qint64 helper = worker.helperProcessId();
        QVERIFY(helper);
        QTest::qWait(300); // the helper has read the block and works on it
        QVERIFY(!answer);
        QCOMPARE(::kill(pid_t(helper), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(answer, 30000);
        QVERIFY(!*answer);

        answer.reset();
        worker.highlight(code, QStringLiteral("python"), &context, keep);
        QTRY_VERIFY_WITH_TIMEOUT(answer, 60000);
        QVERIFY(*answer);
        QCOMPARE((*answer)->text, code);
        QVERIFY(worker.helperProcessId() != helper);
    }

    // Whatever is wrong with the helper, every block is answered, uncoloured, and none waits for long.
    void aBrokenHelperLeavesCodePlainAndNeverHangs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/kivo-highlight");
        QTest::newRow("ends at once with a failure") << QStringLiteral("/bin/false");
        QTest::newRow("ends at once without answering") << QStringLiteral("/bin/true");
        QTest::newRow("answers with the request") << QStringLiteral("/bin/cat");
        QTest::newRow("answers with endless text") << QStringLiteral("/usr/bin/yes");
    }

    void aBrokenHelperLeavesCodePlainAndNeverHangs()
    {
        QFETCH(QString, program);
        HighlightWorker worker(program);
        QObject context;
        QList<bool> answers;
        for (int i = 0; i < 3; ++i) {
            worker.highlight(QStringLiteral("x = %1").arg(i), QStringLiteral("python"), &context,
                             [&](std::optional<HighlightMarkup> markup) { answers.append(bool(markup)); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 10000);
        QCOMPARE(answers, (QList<bool>{false, false, false}));
    }

    void abandonedJobsAreNeverAnswered()
    {
        QObject context;
        bool late = false;
        for (int i = 0; i < 20; ++i) {
            QObject shortLived;
            HighlightWorker::shared().highlight(QStringLiteral("x = %1").arg(i), QString(), &shortLived,
                                                [&](auto) { late = true; });
        }
        bool answered = false;
        HighlightWorker::shared().highlight(QStringLiteral("y = 1"), QStringLiteral("python"), &context,
                                            [&](auto markup) { answered = bool(markup); });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
        QVERIFY(!late);
    }

    // Answers that came back while the GUI thread was busy are handed out a slice at a time: all of them,
    // in the order asked, except the ones whose context went before their turn.
    void answersComeInOrderAndOnlyToContextsStillThere()
    {
        constexpr int jobs = 30;
        constexpr int dropped = 20;
        std::vector<std::unique_ptr<QObject>> contexts;
        QList<int> order;
        for (int i = 0; i < jobs; ++i) {
            contexts.push_back(std::make_unique<QObject>());
            HighlightWorker::shared().highlight(QStringLiteral("value_%1 = [%1] * %1\n").arg(i), QStringLiteral("python"),
                                                contexts.back().get(), [&order, i](auto) { order.append(i); });
        }
        QTest::qSleep(500); // busy: the answers pile up
        QCoreApplication::sendPostedEvents(); // those back by now arrive, to be handed out from the next pass
        contexts[dropped].reset();
        QList<int> expected;
        for (int i = 0; i < jobs; ++i) {
            if (i != dropped)
                expected.append(i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), expected.size(), 60000);
        QTest::qWait(100);
        QCOMPARE(order, expected);
    }
};

QTEST_GUILESS_MAIN(HighlightWorkerTest)
#include "tst_HighlightWorker.moc"
