#include "engine/SliceScheduler.h"

#include <QTest>

#include <memory>

// Work done a slice per pass: who runs first in a pass, how the pass's budget is shared, and work that is
// cancelled, replaced or whose receiver goes.
class SliceSchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        orphan.reset();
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
};

QTEST_GUILESS_MAIN(SliceSchedulerTest)
#include "tst_SliceScheduler.moc"
