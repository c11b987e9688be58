#include "ui/message/search/RowRefreshQueue.h"

#include "ui/message/search/RowPlaces.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

enum Telling { OneByOne, Batch, Enlisted };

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

}

Q_DECLARE_METATYPE(Telling)

class RowRefreshQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows told one by one, as a batch (a query typed in a long conversation) or enlisted once and told all
    // together, directly in the list or in groups of rows: the same rows come at once, the same nearest ones
    // next.
    void rowsOnScreenAtOnceTheOthersLaterInPlace_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<Telling>("telling");
        QTest::newRow("rows in the list, one by one") << false << OneByOne;
        QTest::newRow("rows in the list, a batch") << false << Batch;
        QTest::newRow("rows in the list, enlisted") << false << Enlisted;
        QTest::newRow("rows in groups, one by one") << true << OneByOne;
        QTest::newRow("rows in groups, a batch") << true << Batch;
        QTest::newRow("rows in groups, enlisted") << true << Enlisted;
    }

    void rowsOnScreenAtOnceTheOthersLaterInPlace()
    {
        QFETCH(bool, grouped);
        QFETCH(Telling, telling);
        const bool batch = telling == Batch;
        List list(grouped);
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        list.area.verticalScrollBar()->setValue(2050);
        QCOMPARE(list.rowOnTop(), 20);
        const int offsetBefore = list.rows[20]->mapTo(list.area.viewport(), QPoint(0, 0)).y();

        RowRefreshQueue queue;
        QList<int> refreshed;
        if (batch)
            queue.beginBatch();
        for (int i = 0; i < list.rows.size(); ++i) {
            const auto refresh = [&, i] {
                refreshed.append(i);
                list.rows[i]->setFixedHeight(150);
            };
            if (telling == Enlisted)
                queue.enlist(list.rows[i], refresh);
            else
                queue.refresh(list.rows[i], refresh);
        }
        if (batch)
            queue.endBatch();
        if (telling == Enlisted) {
            QVERIFY(refreshed.isEmpty());
            queue.refreshAll();
        }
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

    void rowsOutsideAScrollAreaAtOnce()
    {
        QWidget loose;
        RowRefreshQueue queue;
        bool ran = false;
        queue.refresh(&loose, [&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(queue.isEmpty());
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

    void aWaitingRowIsRefreshedOnceAndFlushRunsEverything()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        RowRefreshQueue queue;
        int runs = 0;
        queue.refresh(list.rows[40], [&] { ++runs; });
        queue.refresh(list.rows[40], [&] { ++runs; });
        QCOMPARE(runs, 0);
        queue.flush();
        QCOMPARE(runs, 1);
        QVERIFY(queue.isEmpty());
        queue.refresh(list.rows[45], [&] { ++runs; });
        delete list.rows.takeAt(45);
        QTRY_VERIFY(queue.isEmpty());
        QCOMPARE(runs, 1);
    }
};

QTEST_MAIN(RowRefreshQueueTest)
#include "tst_RowRefreshQueue.moc"
