/*
 * Tests the path from a search match to a scroll position. SearchMatchScroller::estimateLineCount
 * and anchorFor are pure functions checked against data rows; anchorFor gives a fractional point
 * in the message's row, and falls back to the centre, (0.5, 0.5), on rows that give it too little
 * to go on. handleScrollToSearchMatch hands that point to a ScrollProxy, here a recorder.
 * MessageListScrollProxy then moves a QScrollArea so the point of the row meets the same point of
 * the viewport. The last test runs from SearchService stepping onto a match to the scroll bar's
 * value.
 */
#include "engine/Message.h"
#include "engine/Notification.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"
#include "ui/message/search/MessageListScrollProxy.h"
#include "ui/message/search/ScrollProxy.h"
#include "ui/message/search/SearchMatchScroller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Records each scrollTo call in order, so a test can check which message and anchor a notification
// led to without any widget.
struct RecordingProxy : ScrollProxy {
    QList<std::pair<QUuid, QPointF>> calls;
    void scrollTo(const QUuid &id, const QPointF &anchor) override { calls.append({id, anchor}); }
};

QString lines(int count)
{
    // Each line is "x" and a line feed, two characters, so lines(100) is 200 characters long.
    return QStringLiteral("x\n").repeated(count);
}

SearchMatchScrollInfo info(const QString &content, qsizetype location, double width = 750, double height = 350)
{
    // A fresh message id, a range of one character at location, the content, a width and height of
    // 750 by 350 unless given, and the last flag false; rows that want the fallback build the
    // value by hand with true.
    return {QUuid::createUuid(), {location, 1}, content, width, height, false};
}

// Rows of fixed heights in a scroll area 200 points high.
struct List {
    QScrollArea area;
    // Has no parent until the constructor's setWidget hands it to the scroll area, which then
    // deletes it.
    QWidget *content = new QWidget;
    // rows and ids share indices: ids[i] names rows[i].
    QList<QWidget *> rows;
    QList<QUuid> ids;

    List()
    {
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Heights 300, 1000 and 300 make the content 1600 points high, so with a 200-point
        // viewport the bar's maximum is 1400, as the proxy test checks.
        for (int height : {300, 1000, 300}) {
            auto *row = new QWidget(content);
            row->setFixedHeight(height);
            layout->addWidget(row);
            rows.append(row);
            ids.append(QUuid::createUuid());
        }
        // Resizable content follows the viewport's width; with no frame and no horizontal bar the
        // viewport keeps all 200 points of height, which the expected scroll values rely on.
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
    }

    // Maps an id back to its row; an id not in ids gives nullptr, which the proxy test's "unknown:
    // stays" step relies on.
    QWidget *rowFor(const QUuid &id) const
    {
        const qsizetype i = ids.indexOf(id);
        return i < 0 ? nullptr : rows.at(i);
    }
};

}

class SearchMatchScrollerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a text, characters per line and the expected count. "short" and "short\n"
    // both expect 1, "a\nb\n" expects 2 but "a\nb" only 1. 25 characters at 10 per line expect 2;
    // a perLine of 5 counts as 10 and 5000 as 1000, so 25 and 2500 characters also expect 2.
    void estimateLineCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << "" << 80 << 0;
        QTest::newRow("no width") << "abc" << 0 << 1;
        QTest::newRow("one short line") << "short" << 80 << 1;
        QTest::newRow("one line with its line feed") << "short\n" << 80 << 1;
        QTest::newRow("two lines, both ended") << "a\nb\n" << 80 << 2;
        QTest::newRow("two lines, last not ended") << "a\nb" << 80 << 1;
        QTest::newRow("wraps") << QString(25, u'x') << 10 << 2;
        QTest::newRow("narrow widths count as 10") << QString(25, u'x') << 5 << 2;
        QTest::newRow("wide widths count as 1000") << QString(2500, u'x') << 5000 << 2;
        QTest::newRow("CR LF is no line feed") << "a\r\nb\r\nc\r\n" << 80 << 1;
        // "abcd\r\n" four times is 24 characters and expects 2 lines at 10 per line.
        QTest::newRow("CR LF lines wrap") << QStringLiteral("abcd\r\n").repeated(4) << 10 << 2;
        QTest::newRow("characters, not code units") << QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd").repeated(10)
                                                    << 10 << 1;
    }

    void estimateLineCount()
    {
        QFETCH(QString, text);
        QFETCH(int, perLine);
        QFETCH(int, expected);
        QCOMPARE(SearchMatchScroller::estimateLineCount(text, perLine), expected);
    }

    // Columns: the scroll info, the monospaced advance and the expected anchor. Rows expecting
    // (0.5, 0.5) cover the fallback flag, a zero advance, a location before 0 or beyond the
    // content, one-line content, content that fits, and a zero viewport height or width; the
    // others expect x 0.5 and a y from 0 to 1.
    void anchorFor_data()
    {
        QTest::addColumn<SearchMatchScrollInfo>("info");
        QTest::addColumn<qreal>("advance");
        QTest::addColumn<QPointF>("anchor");
        const QString hundred = lines(100);
        // Each line of lines() is two characters, so offset 2 * line is the first character of
        // that line: at(hundred, 50) matches at offset 100.
        auto at = [](const QString &content, int line) { return info(content, 2 * line); };
        QTest::newRow("fallback") << SearchMatchScrollInfo{QUuid(), {}, hundred, 600, 400, true} << 7.0 << QPointF(0.5, 0.5);
        QTest::newRow("no advance") << at(hundred, 10) << 0.0 << QPointF(0.5, 0.5);
        QTest::newRow("negative location") << info(hundred, -1) << 7.0 << QPointF(0.5, 0.5);
        QTest::newRow("location past the end") << info(hundred, 201) << 7.0 << QPointF(0.5, 0.5);
        QTest::newRow("one line") << info(QStringLiteral("one line only"), 4) << 7.0 << QPointF(0.5, 0.5);
        QTest::newRow("fits the viewport") << at(lines(17), 5) << 7.0 << QPointF(0.5, 0.5);
        QTest::newRow("first screenful") << at(hundred, 10) << 7.0 << QPointF(0.5, 0);
        QTest::newRow("last screenful") << at(hundred, 90) << 7.0 << QPointF(0.5, 1);
        QTest::newRow("middle") << at(hundred, 50) << 7.0 << QPointF(0.5, 0.4575);
        QTest::newRow("start of the message") << info(hundred, 0) << 7.0 << QPointF(0.5, 0);
        QTest::newRow("clamped low") << at(lines(1000), 99) << 7.0 << QPointF(0.5, 0.1);
        QTest::newRow("clamped high") << at(lines(1000), 950) << 7.0 << QPointF(0.5, 0.9);
        // A 15-point viewport over three lines: the match at offset 2, on the second line, still
        // aligns the top.
        QTest::newRow("tiny viewport: one line visible") << info(lines(3), 2, 750, 15) << 7.0 << QPointF(0.5, 0);
        QTest::newRow("no viewport") << info(hundred, 20, 750, 0) << 7.0 << QPointF(0.5, 0.5);
        QTest::newRow("no width") << info(hundred, 20, 0, 350) << 7.0 << QPointF(0.5, 0.5);
    }

    void anchorFor()
    {
        QFETCH(SearchMatchScrollInfo, info);
        QFETCH(qreal, advance);
        QFETCH(QPointF, anchor);
        const QPointF got = SearchMatchScroller::anchorFor(info, advance);
        QCOMPARE(got.x(), anchor.x());
        // x is compared exactly and y within 1e-9, since values such as 0.4575 come out of
        // floating-point arithmetic; the message prints the y obtained.
        QVERIFY2(qAbs(got.y() - anchor.y()) < 1e-9, qPrintable(QString::number(got.y())));
    }

    void aMatchLaterInTheFirstLineCountsOneLine()
    {
        // Offset 0 gives line 0; the rest of the first line gives line 1: both align the top.
        const QString content = QStringLiteral("first line of a long message\n") + lines(99);
        // 107 is the number of whole 7-point advances in the default width of 750 (750 / 7 is
        // about 107.1).
        QCOMPARE(SearchMatchScroller::estimateLineCount(QStringView(content).left(6), 107), 1);
        QCOMPARE(SearchMatchScroller::anchorFor(info(content, 6), 7), QPointF(0.5, 0));
    }

    void monospacedAdvanceIsPositive()
    {
        QVERIFY(SearchMatchScroller::monospacedAdvance() > 0);
    }

    void onlyScrollInfoObjectsScroll()
    {
        RecordingProxy proxy;
        // An int payload and an empty QVariant are both ignored: no scrollTo reaches the proxy.
        SearchMatchScroller::handleScrollToSearchMatch({NotificationName::scrollToSearchMatch, QVariant(42), {}}, proxy);
        SearchMatchScroller::handleScrollToSearchMatch({NotificationName::scrollToSearchMatch, QVariant(), {}}, proxy);
        QVERIFY(proxy.calls.isEmpty());
        // A fallback info with no range and no content still scrolls, once, to the centre of its
        // message.
        const SearchMatchScrollInfo fallback{QUuid::createUuid(), {}, {}, 600, 400, true};
        SearchMatchScroller::handleScrollToSearchMatch(
            {NotificationName::scrollToSearchMatch, QVariant::fromValue(fallback), {}}, proxy);
        QCOMPARE(proxy.calls.size(), 1);
        QCOMPARE(proxy.calls[0].first, fallback.messageId);
        QCOMPARE(proxy.calls[0].second, QPointF(0.5, 0.5));
    }

    void proxyAlignsTheAnchorWithTheViewport()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        // The lookup lambda captures list by reference, so the proxy finds rows through
        // List::rowFor.
        MessageListScrollProxy proxy(&list.area, [&](const QUuid &id) { return list.rowFor(id); });
        QScrollBar *bar = list.area.verticalScrollBar();
        // 1600 points of content less the 200-point viewport.
        QCOMPARE(bar->maximum(), 1600 - 200);
        // The expected values follow rowTop + y * (rowHeight - 200): for row 1 (top 300, height
        // 1000), y 0 gives 300, y 1 gives 1100, y 0.5 gives 700 and y 0.25 gives 500.
        proxy.scrollTo(list.ids[1], ScrollProxy::top);
        QCOMPARE(bar->value(), 300);
        proxy.scrollTo(list.ids[1], ScrollProxy::bottom);
        QCOMPARE(bar->value(), 300 + 1000 - 200);
        proxy.scrollTo(list.ids[1], ScrollProxy::centre);
        QCOMPARE(bar->value(), 300 + 500 - 100);
        proxy.scrollTo(list.ids[1], QPointF(0.5, 0.25));
        QCOMPARE(bar->value(), 300 + 250 - 50);
        // Row 0 (top 0, height 300) centred: 0 + 0.5 * (300 - 200) = 50.
        proxy.scrollTo(list.ids[0], ScrollProxy::centre); // clamped at the top
        QCOMPARE(bar->value(), 50);
        // Row 2 starts at 1300: 1300 + (300 - 200) = 1400, the bar's maximum.
        proxy.scrollTo(list.ids[2], ScrollProxy::bottom); // the end
        QCOMPARE(bar->value(), bar->maximum());
        // rowFor gives nullptr for a fresh id, and the bar keeps its value.
        proxy.scrollTo(QUuid::createUuid(), ScrollProxy::top); // unknown: stays
        QCOMPARE(bar->value(), bar->maximum());
    }

    void steppingScrollsTheListToTheMatch()
    {
        List list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.area));
        // Parented to the area, which deletes it; observeSearchMatches lets search notifications
        // reach it, and this test scrolls only by that route.
        auto *proxy = new MessageListScrollProxy(&list.area, [&](const QUuid &id) { return list.rowFor(id); }, &list.area);
        proxy->observeSearchMatches();
        QList<Message> messages;
        for (int i = 0; i < 3; ++i) {
            Message message;
            message.id = list.ids[i];
            // Only row 1's message holds the query, so the single match lies in the 1000-point
            // row.
            message.content = i == 1 ? QStringLiteral("needle") : QStringLiteral("hay");
            messages.append(message);
        }
        SearchService search;
        search.showSearch(messages);
        search.setSearchQuery(QStringLiteral("needle"));
        search.performSearch();
        search.nextMatch(); // wraps onto the only match
        // The scroll follows the step later, hence QTRY; "needle" is one line, so the anchor is
        // the centre, as in the "one line" row above, and 700 is row 1 centred.
        QTRY_COMPARE(list.area.verticalScrollBar()->value(), 300 + 500 - 100);
    }
};

QTEST_MAIN(SearchMatchScrollerTest)
#include "tst_SearchMatchScroller.moc"
