#include "engine/SliceScheduler.h"
#include "support/PassMarks.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A piece of work in a case: it either spends its whole slice at every step or returns at once, and is
// done after so many steps.
struct Piece {
    QString name;
    SliceScheduler::Priority priority = SliceScheduler::Rows;
    bool spends = false;
    int steps = 1;
};

} // namespace

Q_DECLARE_METATYPE(QList<Piece>)

// Work done a slice per pass: who runs first in a pass, how the pass's budget is shared, and work that is
// cancelled, replaced or whose receiver goes.
class SliceSchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Which pieces run in which pass, written "| a b | a |": each "|" starts a pass. Only cases whose
    // outcome does not hang on how fast the machine is: a piece that spends its slice leaves its kind's time
    // spent for sure, while a kind's first piece runs in every pass whatever the time.
    void passesShareTheirTime_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<QString>("expected");
        // Scheduled lowest priority first: the order of the calls must not matter.
        QTest::newRow("every kind runs in every pass, in order of priority")
            << QList<Piece>{{"release", SliceScheduler::Release, false, 1}, {"ahead", SliceScheduler::Ahead, false, 2},
                            {"highlight", SliceScheduler::Highlight, false, 1}, {"rows", SliceScheduler::Rows, false, 3},
                            {"segments", SliceScheduler::Segments, false, 1}}
            << QStringLiteral("| segments rows highlight ahead release | rows ahead | rows |");
        // Many answers with segments left over must not lengthen the pass: one runs per pass once the time
        // is spent, the one not done goes behind the others.
        QTest::newRow("a kind whose time is spent runs one piece per pass, the pieces taking turns")
            << QList<Piece>{{"a", SliceScheduler::Segments, true, 2}, {"b", SliceScheduler::Segments, true, 2},
                            {"c", SliceScheduler::Segments, true, 1}, {"ahead", SliceScheduler::Ahead, true, 1}}
            << QStringLiteral("| a ahead | b | c | a | b |");
        // The pass is spent by the first kind; each later kind still gets its least slice, for one piece.
        QTest::newRow("every kind waiting gets a slice after the pass is spent, one piece of it")
            << QList<Piece>{{"segments", SliceScheduler::Segments, true, 2}, {"rows1", SliceScheduler::Rows, true, 1},
                            {"rows2", SliceScheduler::Rows, true, 1}, {"highlight", SliceScheduler::Highlight, true, 1},
                            {"ahead1", SliceScheduler::Ahead, true, 2}, {"ahead2", SliceScheduler::Ahead, true, 1}}
            << QStringLiteral("| segments rows1 highlight ahead1 | segments rows2 ahead2 | ahead1 |");
    }

    void passesShareTheirTime()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(QString, expected);
        SliceScheduler &scheduler = SliceScheduler::instance();
        QStringList log;
        std::optional<PassMarks> marks(std::in_place, log);
        std::vector<std::unique_ptr<QObject>> receivers;
        for (const Piece &piece : std::as_const(pieces)) {
            receivers.push_back(std::make_unique<QObject>());
            auto stepsLeft = std::make_shared<int>(piece.steps);
            scheduler.schedule(receivers.back().get(), piece.priority, [&log, piece, stepsLeft](QDeadlineTimer deadline) {
                log << piece.name;
                while (piece.spends && !deadline.hasExpired()) {
                }
                return --*stepsLeft == 0;
            });
        }
        QTRY_VERIFY(std::none_of(receivers.cbegin(), receivers.cend(), [&](const auto &r) { return scheduler.isScheduled(r.get()); }));
        marks.reset();
        QCOMPARE(PassMarks::runs(log) + QStringLiteral(" |"), expected);
    }

    void workRunsInOrderOfPriorityEachPassUntilDone()
    {
        SliceScheduler &scheduler = SliceScheduler::instance();
        QObject ahead, rows, search;
        QStringList order;
        int rowsLeft = 3;
        // Scheduled lowest priority first: the order of the calls must not matter.
        scheduler.schedule(&ahead, SliceScheduler::Ahead, [&](QDeadlineTimer) {
            order << QStringLiteral("ahead");
            return true;
        });
        scheduler.schedule(&rows, SliceScheduler::Rows, [&](QDeadlineTimer) {
            order << QStringLiteral("rows");
            return --rowsLeft == 0;
        });
        scheduler.schedule(&search, SliceScheduler::Search, [&](QDeadlineTimer) {
            order << QStringLiteral("search");
            return true;
        });
        QVERIFY(scheduler.isScheduled(&rows));
        QTRY_VERIFY(!scheduler.isScheduled(&rows));
        QCOMPARE(order, (QStringList{"search", "rows", "ahead", "rows", "rows"}));
        QVERIFY(!scheduler.isScheduled(&search));
        QVERIFY(!scheduler.isScheduled(&ahead));
    }

    void onePassSharesItsBudgetAndEveryWorkGetsASlice()
    {
        SliceScheduler &scheduler = SliceScheduler::instance();
        QObject first, second;
        qint64 firstRemaining = -1;
        qint64 secondRemaining = -1;
        scheduler.schedule(&first, SliceScheduler::Search, [&](QDeadlineTimer deadline) {
            firstRemaining = deadline.remainingTime();
            // Spends the whole budget of the pass.
            while (!deadline.hasExpired()) {
            }
            return true;
        });
        scheduler.schedule(&second, SliceScheduler::Rows, [&](QDeadlineTimer deadline) {
            secondRemaining = deadline.remainingTime();
            return true;
        });
        QTRY_VERIFY(!scheduler.isScheduled(&second));
        // The first had the pass's budget at most; the second, run after the budget was spent, still ran, with
        // no more than its least slice (a slow machine only makes what is left smaller).
        QVERIFY(firstRemaining >= 0 && firstRemaining <= SliceScheduler::passMs);
        QVERIFY(secondRemaining >= 0 && secondRemaining <= SliceScheduler::leastSliceMs);
    }

    void cancelledReplacedOrOrphanedWorkDoesNotRun()
    {
        SliceScheduler &scheduler = SliceScheduler::instance();
        QObject cancelled, replaced;
        auto orphan = std::make_unique<QObject>();
        QStringList ran;
        scheduler.schedule(&cancelled, SliceScheduler::Rows, [&](QDeadlineTimer) {
            ran << QStringLiteral("cancelled");
            return true;
        });
        scheduler.cancel(&cancelled);
        scheduler.schedule(&replaced, SliceScheduler::Rows, [&](QDeadlineTimer) {
            ran << QStringLiteral("old");
            return true;
        });
        scheduler.schedule(&replaced, SliceScheduler::Rows, [&](QDeadlineTimer) {
            ran << QStringLiteral("new");
            return true;
        });
        scheduler.schedule(orphan.get(), SliceScheduler::Search, [&](QDeadlineTimer) {
            ran << QStringLiteral("orphan");
            return true;
        });
        const QObject *gone = orphan.get();
        orphan.reset();
        // Not scheduled any more, whoever takes its address next.
        QVERIFY(!scheduler.isScheduled(gone));
        QTRY_VERIFY(!scheduler.isScheduled(&replaced));
        QCOMPARE(ran, QStringList{"new"});
        QVERIFY(!scheduler.isScheduled(&cancelled));
    }

    void workMayScheduleMoreWhileItRuns()
    {
        SliceScheduler &scheduler = SliceScheduler::instance();
        QObject outer, inner;
        bool innerRan = false;
        scheduler.schedule(&outer, SliceScheduler::Search, [&](QDeadlineTimer) {
            scheduler.schedule(&inner, SliceScheduler::Ahead, [&](QDeadlineTimer) {
                innerRan = true;
                return true;
            });
            return true;
        });
        QTRY_VERIFY(innerRan);
        QVERIFY(!scheduler.isScheduled(&outer));
        QVERIFY(!scheduler.isScheduled(&inner));
    }

    // Work that posts something each pass (as a paint is), slow or quick: a timer due meanwhile, such as an
    // animation's step (or a benchmark's watch), runs after that and before the next pass, not behind both.
    void aTimerDueAfterAPassRunsBeforeTheNextPass_data()
    {
        QTest::addColumn<int>("paintMs");
        QTest::newRow("slow paint") << 4;
        QTest::newRow("quick paint") << 0;
    }

    void aTimerDueAfterAPassRunsBeforeTheNextPass()
    {
        QFETCH(int, paintMs);
        SliceScheduler &scheduler = SliceScheduler::instance();
        QStringList log;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        connect(&tick, &QTimer::timeout, [&log] { log << QStringLiteral("t"); });
        QObject receiver, painter;
        int passes = 0;
        const auto busy = [](int ms) {
            QDeadlineTimer until(ms, Qt::PreciseTimer);
            while (!until.hasExpired()) {
            }
        };
        scheduler.schedule(&receiver, SliceScheduler::Segments, [&](QDeadlineTimer) {
            log << QStringLiteral("w");
            // Longer than the tick's interval: the tick is due by the end of the pass.
            busy(2);
            QMetaObject::invokeMethod(&painter, [&log, &busy, paintMs] {
                log << QStringLiteral("p");
                busy(paintMs);
            }, Qt::QueuedConnection);
            return ++passes == 10;
        });
        tick.start();
        QTRY_VERIFY(!scheduler.isScheduled(&receiver));
        tick.stop();
        // After each "p", the tick comes before the next "w".
        QString order = log.join(QString());
        order.replace(QRegularExpression(QStringLiteral("t+")), QStringLiteral("t"));
        QVERIFY2(!order.contains(QStringLiteral("pw")), qPrintable(order));
        QCOMPARE(order.count(QLatin1Char('w')), 10);
    }

    // Once the work is done, the memory it freed is put in order in a pass or a few more, and then the passes
    // stop: nothing runs while the app is idle; new work starts them again.
    void passesStopOnceTheWorkIsDone()
    {
        SliceScheduler &scheduler = SliceScheduler::instance();
        const auto *passes = scheduler.findChild<QTimer *>();
        QVERIFY(passes);
        QObject receiver;
        for (int round = 0; round < 2; ++round) {
            int steps = 0;
            scheduler.schedule(&receiver, SliceScheduler::Ahead, [&](QDeadlineTimer) {
                // Blocks of many sizes, every other one freed at once: free memory between blocks in use.
                std::vector<std::unique_ptr<char[]>> blocks;
                for (int i = 0; i < 20000; ++i) {
                    blocks.emplace_back(new char[64 + (i * 37) % 4000]);
                    if (i % 2)
                        blocks.back().reset();
                }
                return ++steps == 3;
            });
            QVERIFY(passes->isActive());
            QTRY_VERIFY(!scheduler.isScheduled(&receiver));
            QCOMPARE(steps, 3);
            QTRY_VERIFY(!passes->isActive());
        }
    }

    // What a piece of work sets off while it runs (a signal it emits) can learn its deadline, and keep to
    // it; outside any work there is none.
    void theDeadlineOfTheWorkRunningIsKnownWhileItRuns()
    {
        SliceScheduler &scheduler = SliceScheduler::instance();
        QVERIFY(!scheduler.runningDeadline());
        QObject first, second;
        QList<std::optional<QDeadlineTimer>> seen;
        QList<QDeadlineTimer> given;
        for (QObject *receiver : {&first, &second}) {
            scheduler.schedule(receiver, receiver == &first ? SliceScheduler::Search : SliceScheduler::Ahead,
                               [&](QDeadlineTimer deadline) {
                                   given << deadline;
                                   seen << scheduler.runningDeadline();
                                   return true;
                               });
        }
        QTRY_VERIFY(!scheduler.isScheduled(&second));
        QCOMPARE(seen.size(), 2);
        for (qsizetype i = 0; i < seen.size(); ++i) {
            QVERIFY(seen[i]);
            QCOMPARE(seen[i]->deadlineNSecs(), given[i].deadlineNSecs());
        }
        QVERIFY(!scheduler.runningDeadline());
    }

    // The loop of a slice: one step at least while work is pending, however late; the rest until the
    // deadline; none when nothing is pending; a step may end the slice early. (Only deadlines already
    // passed or never passing, so that the outcome does not hang on how fast the machine is.)
    void aSliceRunsOneStepAtLeastThenUntilItsDeadline_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("stopAfter"); // the step that ends the slice (0: none does)
        QTest::addColumn<int>("expectedSteps");
        QTest::addColumn<bool>("expectedDone");
        QTest::newRow("deadline passed: one step") << true << 5 << 0 << 1 << false;
        QTest::newRow("deadline passed, one job: done") << true << 1 << 0 << 1 << true;
        QTest::newRow("nothing pending: no step") << true << 0 << 0 << 0 << true;
        QTest::newRow("time left: every step") << false << 5 << 0 << 5 << true;
        QTest::newRow("a step ends the slice") << false << 5 << 2 << 2 << false;
        QTest::newRow("nothing pending with time left") << false << 0 << 0 << 0 << true;
    }

    void aSliceRunsOneStepAtLeastThenUntilItsDeadline()
    {
        QFETCH(bool, expired);
        QFETCH(int, pending);
        QFETCH(int, stopAfter);
        QFETCH(int, expectedSteps);
        QFETCH(bool, expectedDone);
        const QDeadlineTimer deadline = expired ? QDeadlineTimer(0) : QDeadlineTimer(QDeadlineTimer::Forever);
        QVERIFY(deadline.hasExpired() == expired);
        int steps = 0;
        const bool done = SliceScheduler::runSlice(deadline, [&] { return steps < pending; }, [&] {
            ++steps;
            return steps != stopAfter;
        });
        QCOMPARE(steps, expectedSteps);
        QCOMPARE(done, expectedDone);
    }
};

QTEST_GUILESS_MAIN(SliceSchedulerTest)
#include "tst_SliceScheduler.moc"
