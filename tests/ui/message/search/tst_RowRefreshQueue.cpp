#include "ui/message/search/RowRefreshQueue.h"

#include "engine/SliceScheduler.h"
#include "ui/message/search/RowPlaces.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fifty rows 100 points high in a scroll area 300 points high, scrolled to row 20; rows in groups of
// five within the content when grouped (as a long list holds them).
struct List {
    QScrollArea area;
    QList<QWidget *> rows;

    explicit List(bool grouped = false)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QVBoxLayout *groupLayout = nullptr;
        for (int i = 0; i < 50; ++i) {
            if (grouped && i % 5 == 0) {
                auto *group = new QWidget(content);
                group->setProperty(RowRefreshQueue::rowGroupProperty, true);
                groupLayout = new QVBoxLayout(group);
                groupLayout->setContentsMargins(0, 0, 0, 0);
                groupLayout->setSpacing(0);
                layout->addWidget(group);
            }
            QWidget *holder = grouped ? groupLayout->parentWidget() : content;
            auto *row = new QWidget(holder);
            row->setFixedHeight(100);
            (grouped ? groupLayout : layout)->addWidget(row);
            rows.append(row);
        }
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setWidget(content);
        area.resize(300, 300);
        area.show();
    }

    int rowOnTop() const
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i]->mapTo(area.viewport(), QPoint(0, 0)).y() + rows[i]->height() > 0)
                return i;
        }
        return -1;
    }
};

// Fifty rows 100 points high in groups of five, scrolled to row 20, each row holding the view that is
// enlisted (as a row of the chat holds its text): the views sit two levels below their group.
struct GroupedViews {
    QScrollArea area;
    QWidget *content = new QWidget;
    QList<QWidget *> groups;
    QList<QWidget *> views;

    GroupedViews()
    {
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < 50; ++i) {
            if (i % 5 == 0)
                addGroup();
            addRow(groups.last());
        }
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setWidget(content);
        area.resize(300, 300);
        area.show();
    }

    QWidget *addGroup()
    {
        auto *group = new QWidget(content);
        group->setProperty(RowRefreshQueue::rowGroupProperty, true);
        auto *layout = new QVBoxLayout(group);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        content->layout()->addWidget(group);
        groups.append(group);
        return group;
    }

    QWidget *addRow(QWidget *group)
    {
        auto *row = new QWidget(group);
        row->setFixedHeight(100);
        auto *view = new QWidget(row);
        view->setGeometry(0, 0, 300, 100);
        group->layout()->addWidget(row);
        views.append(view);
        return view;
    }

    QWidget *groupOf(const QWidget *view) const { return view->parentWidget()->parentWidget(); }
    int distance(const QWidget *view) const { return RowRefreshQueue::screensAway(view->parentWidget(), &area); }
    bool onScreen(const QWidget *view) const { return distance(view) == 0; }
};

}

class RowRefreshQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows enlisted once and told a change all together, directly in the list or in groups of rows: the rows
    // on screen come at once, the nearest ones next, each row once, and the row on top stays where it was.
    void rowsOnScreenAtOnceTheOthersLaterInPlace_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("rows in the list") << false;
        QTest::newRow("rows in groups") << true;
    }

    void rowsOnScreenAtOnceTheOthersLaterInPlace()
    {
        QFETCH(bool, grouped);
        List list(grouped);
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        list.area.verticalScrollBar()->setValue(2050);
        QCOMPARE(list.rowOnTop(), 20);
        const int offsetBefore = list.rows[20]->mapTo(list.area.viewport(), QPoint(0, 0)).y();

        RowRefreshQueue queue;
        QList<int> refreshed;
        for (int i = 0; i < list.rows.size(); ++i) {
            queue.enlist(list.rows[i], [&, i] {
                refreshed.append(i);
                list.rows[i]->setFixedHeight(150);
            });
        }
        QVERIFY(refreshed.isEmpty());
        queue.refreshAll();
        QCOMPARE(refreshed, (QList<int>{20, 21, 22, 23}));
        QVERIFY(!queue.isEmpty());
        QTRY_VERIFY(queue.isEmpty());
        QCOMPARE(refreshed.size(), 50);
        // The nearest rows came first: those within a screen of it.
        QList<int> next = refreshed.mid(4, 6);
        std::sort(next.begin(), next.end());
        QCOMPARE(next, (QList<int>{17, 18, 19, 24, 25, 26}));
        // The row that was on top is still on top, where it was.
        QCOMPARE(list.rowOnTop(), 20);
        QCOMPARE(list.rows[20]->mapTo(list.area.viewport(), QPoint(0, 0)).y(), offsetBefore);
    }

    // A row outside any scroll area, shown or not, is brought up to date at once.
    void rowsOutsideAScrollAreaAtOnce_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }

    void rowsOutsideAScrollAreaAtOnce()
    {
        QFETCH(bool, shown);
        QWidget loose;
        if (shown) {
            loose.show();
            QVERIFY(QTest::qWaitForWindowExposed(&loose));
        }
        RowRefreshQueue queue;
        bool ran = false;
        queue.enlist(&loose, [&] { ran = true; });
        queue.refreshAll();
        QVERIFY(ran);
        QVERIFY(queue.isEmpty());
    }

    // Rows that prepare their refresh in steps (a text to lay out first), each step spending what the slice
    // has left until the last: a row's refresh runs only once its preparation is ready, the slice ends with a
    // preparation not ready (nothing else of the queue runs in that pass), the rows keep their order nearest
    // first, and a row that goes while it prepares or before its turn is skipped. Each pass starts with a
    // mark ("|") from work of a higher priority.
    void aRowPreparesInStepsBeforeItsRefresh()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        list.area.verticalScrollBar()->setValue(2050);
        RowRefreshQueue queue;
        QStringList log;
        QHash<int, int> stepsLeft;
        QObject passMark;
        SliceScheduler::instance().schedule(&passMark, SliceScheduler::Search, [&](QDeadlineTimer) {
            log << QStringLiteral("|");
            return false;
        });
        for (int i = 0; i < list.rows.size(); ++i) {
            stepsLeft[i] = 1 + i % 3; // one, two or three steps
            queue.enlist(
                list.rows[i], [&log, i] { log << QStringLiteral("r%1").arg(i); },
                [&log, &stepsLeft, &list, i](QDeadlineTimer deadline) {
                    log << QStringLiteral("p%1").arg(i);
                    const bool ready = --stepsLeft[i] == 0;
                    while (!ready && !deadline.hasExpired()) {
                    }
                    if (i == 32)
                        delete list.rows.takeAt(32); // goes while it prepares (after the row below went)
                    return ready;
                });
        }
        queue.refreshAll();
        // On screen: refreshed at once, without preparing in steps.
        QCOMPARE(log, (QStringList{"r20", "r21", "r22", "r23"}));
        delete list.rows.takeAt(45); // goes before its turn
        QTRY_VERIFY(queue.isEmpty());
        SliceScheduler::instance().cancel(&passMark);

        QStringList refreshed;
        for (qsizetype at = 0; at < log.size(); ++at) {
            const QString &entry = log[at];
            if (entry.startsWith(u'r')) {
                // Off screen: right after its preparation said it is ready.
                if (at >= 4)
                    QCOMPARE(log[at - 1], QStringLiteral("p") + entry.mid(1));
                refreshed << entry;
                continue;
            }
            if (!entry.startsWith(u'p'))
                continue;
            const int row = entry.mid(1).toInt();
            QVERIFY2(row != 45, "a row gone before its turn prepared");
            // A step not ready is the last of its pass, the step ready is followed by
            // the row's refresh (unless the row went).
            const qsizetype next = at + 1;
            QVERIFY(next < log.size());
            if (stepsLeft[row] > 0 || log.mid(at + 1).contains(entry)) {
                QCOMPARE(log[next], QStringLiteral("|"));
                const auto following = std::find_if(log.cbegin() + next, log.cend(), [](const QString &e) {
                    return e.startsWith(u'p') || e.startsWith(u'r');
                });
                if (row == 32)
                    QVERIFY2(!log.mid(next).contains(QStringLiteral("p32")), "a row gone went on preparing");
                else
                    QCOMPARE(*following, entry); // it stays first
            } else {
                QCOMPARE(log[next], QStringLiteral("r%1").arg(row));
            }
        }
        // Every row left refreshed once, off screen nearest first; neither row gone.
        QCOMPARE(refreshed.size(), 48);
        QVERIFY(log.contains(QStringLiteral("p32")));
        QVERIFY(!refreshed.contains(QStringLiteral("r32")) && !refreshed.contains(QStringLiteral("r45")));
        QCOMPARE(refreshed.removeDuplicates(), 0);
        QStringList nearest = refreshed.mid(4, 6);
        nearest.sort();
        QCOMPARE(nearest, (QStringList{"r17", "r18", "r19", "r24", "r25", "r26"}));
    }

    // A widget belongs to the scroll area whose content holds it (the content itself, a row, a child of a
    // row), not to one whose viewport or scroll bar it is, nor to an area above one it lies outside of.
    void theScrollAreaOfAWidget()
    {
        List list;
        auto *inner = new QWidget(list.rows[3]);
        QWidget *content = list.area.widget();
        QCOMPARE(RowRefreshQueue::scrollAreaOf(list.rows[3]), &list.area);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(inner), &list.area);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(content), &list.area);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(list.area.viewport()), nullptr);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(list.area.verticalScrollBar()), nullptr);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(nullptr), nullptr);
        // An area nested in a row: what is in its content is its own; its scroll bar is in neither.
        auto *nested = new QScrollArea(list.rows[4]);
        auto *nestedContent = new QWidget;
        nested->setWidget(nestedContent);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(nestedContent), nested);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(nested), &list.area);
        QCOMPARE(RowRefreshQueue::scrollAreaOf(nested->verticalScrollBar()), nullptr);
    }

    // Placed with the place of their group worked out once, every widget of a list (rows, groups, what is in
    // a row, an area nested in a row and its content, a widget in no area, a hidden one) is where it lies.
    void rowPlacesAgreeWithEachWidgetsOwnPlace_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("rows in the list") << false;
        QTest::newRow("rows in groups") << true;
    }

    void rowPlacesAgreeWithEachWidgetsOwnPlace()
    {
        QFETCH(bool, grouped);
        List list(grouped);
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        list.area.verticalScrollBar()->setValue(2050);
        for (QWidget *row : std::as_const(list.rows)) {
            auto *inner = new QWidget(row);
            inner->setGeometry(0, 40, 50, 20);
            new QWidget(inner);
        }
        auto *nested = new QScrollArea(list.rows[21]);
        auto *nestedContent = new QWidget;
        nestedContent->resize(100, 400);
        new QWidget(nestedContent);
        nested->setWidget(nestedContent);
        nested->setGeometry(0, 0, 100, 80);
        QWidget loose;
        auto *looseChild = new QWidget(&loose);
        new QWidget(looseChild);
        QCoreApplication::sendPostedEvents();

        QList<QWidget *> widgets = list.area.findChildren<QWidget *>();
        widgets += loose.findChildren<QWidget *>();
        QVERIFY(widgets.size() > 150);
        RowPlaces places;
        for (const QWidget *widget : std::as_const(widgets)) {
            QScrollArea *area = RowRefreshQueue::scrollAreaOf(widget);
            const RowPlaces::Place place = places.placeOf(widget);
            QCOMPARE(place.area, area);
            if (area)
                QCOMPARE(place.screensAway, RowRefreshQueue::screensAway(widget, area));
        }
    }

    // Enlisted rows: each told change runs every live row's refresh once (a row still waiting keeps its place
    // and is not queued twice), rows gone are left out (also once their places are given up and new rows
    // enlisted in them), and a row enlisted twice runs once.
    void enlistedRowsAreToldEveryChangeWhileTheyLive()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        RowRefreshQueue queue;
        QHash<QWidget *, int> runs;
        const auto enlist = [&](QWidget *row) { queue.enlist(row, [&runs, row] { ++runs[row]; }); };
        for (QWidget *row : std::as_const(list.rows))
            enlist(row);
        enlist(list.rows[0]);
        queue.refreshAll();
        QCOMPARE(runs.value(list.rows[0]), 1); // on screen
        QCOMPARE(runs.value(list.rows[20]), 0);
        QVERIFY(!queue.isEmpty());
        queue.refreshAll();
        QCOMPARE(runs.value(list.rows[0]), 2);
        queue.flush();
        QVERIFY(queue.isEmpty());
        for (QWidget *row : std::as_const(list.rows))
            QCOMPARE(runs.value(row), RowRefreshQueue::screensAway(row, &list.area) == 0 ? 2 : 1);

        // Most rows go; new ones take their places in the list.
        for (int i = 49; i >= 10; --i)
            delete list.rows.takeAt(i);
        auto *layout = static_cast<QVBoxLayout *>(list.area.widget()->layout());
        for (int i = 0; i < 5; ++i) {
            auto *row = new QWidget(list.area.widget());
            row->setFixedHeight(100);
            layout->addWidget(row);
            list.rows.append(row);
            enlist(row);
        }
        QCoreApplication::sendPostedEvents(); // shown, and laid out below the others
        runs.clear();
        queue.refreshAll();
        delete list.rows.takeAt(14); // gone while it waits
        queue.flush();
        QCOMPARE(runs.size(), list.rows.size());
        for (QWidget *row : std::as_const(list.rows))
            QCOMPARE(runs.value(row), 1);
    }

    // A row told twice while it waits is refreshed once; flush runs every waiting refresh now, preparation
    // and all (one that takes several steps too); a row that goes while it waits is not refreshed.
    void aWaitingRowIsRefreshedOnceAndFlushRunsEverything()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        RowRefreshQueue queue;
        int runs = 0;
        int preparations = 0;
        queue.enlist(list.rows[40], [&] { ++runs; }, [&](QDeadlineTimer) { return ++preparations % 3 == 0; });
        queue.enlist(list.rows[45], [&] { ++runs; });
        queue.refreshAll();
        queue.refreshAll();
        QCOMPARE(runs, 0);
        QCOMPARE(preparations, 0);
        queue.flush();
        QCOMPARE(runs, 2);
        QCOMPARE(preparations, 3);
        QVERIFY(queue.isEmpty());
        queue.refreshAll();
        delete list.rows.takeAt(45);
        QTRY_VERIFY(queue.isEmpty());
        QCOMPARE(runs, 3);
        QCOMPARE(preparations, 6);
    }

    // A change told while the rows of the last one still follow (a query typed, then cleared before the rows
    // caught up): the rows refreshed since are queued again among those still waiting, nearest first, each
    // waiting row keeps its one place, and no row done before is refreshed again for the old change. Then a
    // third change after all is done goes the same way.
    void aChangeToldWhileRowsFollowJoinsThemNearestFirst()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        list.area.verticalScrollBar()->setValue(2050);
        RowRefreshQueue queue;
        QList<int> refreshed;
        QHash<int, int> steps;
        for (int i = 0; i < list.rows.size(); ++i) {
            // Two steps of preparation each, the first spending what the slice has left: a row a pass or so.
            queue.enlist(list.rows[i], [&refreshed, i] { refreshed.append(i); }, [&steps, i](QDeadlineTimer deadline) {
                const bool ready = ++steps[i] % 2 == 0;
                while (!ready && !deadline.isForever() && !deadline.hasExpired()) {
                }
                return ready;
            });
        }
        const auto distance = [&](int row) { return RowRefreshQueue::screensAway(list.rows[row], &list.area); };
        for (int change = 0; change < 3; ++change) {
            const qsizetype from = refreshed.size();
            queue.refreshAll();
            if (change == 0) {
                // Some of the rows off screen follow, not all.
                for (int pass = 0; pass < 100000 && refreshed.size() < 14; ++pass)
                    QCoreApplication::processEvents();
                QVERIFY(!queue.isEmpty());
                continue;
            }
            queue.flush();
            const QList<int> after = refreshed.mid(from + 4); // those on screen first, at once
            for (qsizetype i = 1; i < after.size(); ++i)
                QVERIFY2(distance(after[i - 1]) <= distance(after[i]), qPrintable(QStringLiteral("change %1").arg(change)));
        }
        QVERIFY(queue.isEmpty());
        QHash<int, int> runs;
        for (int row : std::as_const(refreshed))
            ++runs[row];
        // The rows on screen ran at every change; of the others, each ran once for the first two changes
        // together and those done before the second change once more for it; all once for the third.
        for (int i = 0; i < list.rows.size(); ++i) {
            if (distance(i) == 0)
                QCOMPARE(runs.value(i), 3);
            else
                QVERIFY2(runs.value(i) == 2 || runs.value(i) == 3, qPrintable(QString::number(i)));
        }
        QVERIFY(std::count_if(runs.cbegin(), runs.cend(), [](int n) { return n == 2; }) > 0);
        QVERIFY(std::count_if(runs.cbegin(), runs.cend(), [](int n) { return n == 3; }) > 4);
    }

    // Rows in groups, told change after change once their groups are known: each change refreshes the rows
    // on screen at once and no other, then every row once, nearest the screen first, a slice refreshing the
    // rows of no more than groupsPerSlice groups. Between changes a row moves to another group, a group goes
    // with its rows and a new row is enlisted: each live row is still refreshed once per change. A list
    // scrolled far while rows wait has the rows it brings on screen refreshed at once.
    void groupsWaitAsAWholeAndTheirRowsFollowNearestFirst()
    {
        GroupedViews list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        QScrollBar *bar = list.area.verticalScrollBar();
        bar->setValue(2050);
        RowRefreshQueue queue;
        QList<QWidget *> refreshed;
        QStringList passes; // per pass of the slices, the groups whose rows were refreshed
        QObject passMark;
        SliceScheduler::instance().schedule(&passMark, SliceScheduler::Search, [&](QDeadlineTimer) {
            passes << QString();
            return false;
        });
        const auto enlist = [&](QWidget *view) {
            queue.enlist(view, [&, view] {
                refreshed.append(view);
                if (!passes.isEmpty()) {
                    const QString group = QString::number(list.groups.indexOf(list.groupOf(view)));
                    if (!passes.last().split(u' ', Qt::SkipEmptyParts).contains(group))
                        passes.last() += u' ' + group;
                }
            });
        };
        for (QWidget *view : std::as_const(list.views))
            enlist(view);
        const auto expectOnce = [&](const char *change) {
            QList<QWidget *> sorted = refreshed;
            std::sort(sorted.begin(), sorted.end());
            QList<QWidget *> live = list.views;
            std::sort(live.begin(), live.end());
            QVERIFY2(sorted == live, change);
        };

        for (int change = 0; change < 4; ++change) {
            const QByteArray name = "change " + QByteArray::number(change);
            if (change == 2) {
                // A row moves to the first group, the group of rows 40-44 goes, a row is added to the last.
                QWidget *moved = list.views[27];
                list.groups[0]->layout()->addWidget(moved->parentWidget());
                moved->parentWidget()->setParent(list.groups[0]);
                moved->parentWidget()->show();
                for (int i = 44; i >= 40; --i)
                    list.views.removeAt(i);
                delete list.groups.takeAt(8);
                enlist(list.addRow(list.groups.last()));
                // Laid out again (each level's request is posted while the one below is handled).
                for (int level = 0; level < 4; ++level)
                    QCoreApplication::sendPostedEvents();
                bar->setValue(2050);
            }
            refreshed.clear();
            passes.clear();
            queue.refreshAll();
            QList<QWidget *> onScreen;
            for (QWidget *view : std::as_const(list.views)) {
                if (list.onScreen(view))
                    onScreen.append(view);
            }
            QCOMPARE(refreshed, onScreen);
            if (change == 3) {
                // Scrolled to the end before those rows had their turn: the rows now on screen follow at once.
                bar->setValue(bar->maximum());
                for (QWidget *view : std::as_const(list.views)) {
                    if (list.onScreen(view))
                        QVERIFY2(refreshed.contains(view), name);
                }
                QTRY_VERIFY(queue.isEmpty());
                expectOnce(name);
                continue;
            }
            QTRY_VERIFY(queue.isEmpty());
            expectOnce(name);
            // Nearest first: the rows off screen by their distance, which nothing changed here.
            for (qsizetype i = onScreen.size() + 1; i < refreshed.size(); ++i)
                QVERIFY2(list.distance(refreshed[i - 1]) <= list.distance(refreshed[i]),
                         qPrintable(QStringLiteral("%1: row %2 (%3 away) before row %4 (%5 away)").arg(QString::fromLatin1(name))
                                        .arg(list.views.indexOf(refreshed[i - 1])).arg(list.distance(refreshed[i - 1]))
                                        .arg(list.views.indexOf(refreshed[i])).arg(list.distance(refreshed[i]))));
            if (change > 0) {
                for (const QString &pass : std::as_const(passes))
                    QVERIFY2(pass.split(u' ', Qt::SkipEmptyParts).size() <= RowRefreshQueue::groupsPerSlice, qPrintable(pass));
            }
        }
        SliceScheduler::instance().cancel(&passMark);
    }
};

QTEST_MAIN(RowRefreshQueueTest)
#include "tst_RowRefreshQueue.moc"
