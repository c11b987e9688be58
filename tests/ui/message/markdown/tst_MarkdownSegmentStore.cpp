#include "ui/message/markdown/MarkdownSegmentStore.h"

#include "engine/SliceScheduler.h"
#include "support/ResidentScope.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/MarkdownLinkStop.h"
#include "ui/message/markdown/MarkdownMetrics.h"
#include "ui/message/markdown/MarkdownParser.h"
#include "ui/message/markdown/MarkdownTextSegment.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

// An answer of count steps: a paragraph with a link, then a code block "def step_N()".
QString steps(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Paragraph %1 with a [link](https://example.com/%1).\n\n```python\ndef step_%1():\n    return %1\n```\n\n").arg(i);
    return text;
}

// A store in a plain widget of its own, its segments placed one under the other at the widget's width.
struct StoreFixture {
    QWidget view;
    MarkdownSegmentStore store{&view};

    explicit StoreFixture(const QString &text)
    {
        view.resize(400, 150);
        store.setTheme(MarkdownTheme::cached(MessageRole::Assistant, false));
        show(text);
    }

    void show(const QString &text)
    {
        const auto doc = std::make_shared<const MarkdownDocument>(MarkdownParser::parse(text));
        QVERIFY(store.update(doc, view.width(), QDeadlineTimer(QDeadlineTimer::Forever)));
        placeAt(view.width());
        store.batches().showMade(QDeadlineTimer(QDeadlineTimer::Forever));
    }

    void placeAt(int width)
    {
        const MarkdownMetrics metrics = store.metrics();
        QList<QRect> rects;
        int y = 0;
        for (qsizetype i = 0; i < store.segments().size(); ++i) {
            const int height = store.heightAt(i, width, metrics);
            rects.append(QRect(0, y, width, height));
            y += height;
        }
        store.place(rects, width);
    }

    QList<QWidget *> made() const
    {
        QList<QWidget *> widgets;
        for (const MarkdownSegmentStore::Segment &segment : store.segments())
            widgets.append(segment.widget);
        return widgets;
    }
};

} // namespace

// Which segments a parse keeps, which it makes again, and which are let go once their layouts are given up.
class MarkdownSegmentStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blocksAreCutIntoSegments()
    {
        QString text = QStringLiteral("# Title\n\n");
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("Paragraph %1\n\n").arg(i);
        text += QStringLiteral("```\ncode\n```\n\n| a |\n|---|\n| 1 |\n\nAfter");
        const MarkdownDocument doc = MarkdownParser::parse(text);
        const QList<MarkdownSegmentStore::Segment> segments =
            MarkdownSegmentStore::plan(MarkdownMetrics(doc, MarkdownTheme::cached(MessageRole::Assistant, false), QFont()));
        // Runs of at most eight blocks; a code block and a table alone.
        QList<std::pair<int, int>> ranges;
        for (const auto &segment : segments)
            ranges.append({segment.first, segment.last});
        const QList<std::pair<int, int>> expected{{0, 7}, {8, 10}, {11, 11}, {12, 12}, {13, 13}};
        QCOMPARE(ranges, expected);
        QCOMPARE(segments[2].code, true);
        QCOMPARE(segments[3].code, false);
    }

    // A new parse keeps the widget of every segment that did not change, updates a changed run or code block in
    // place, and makes widgets only for new segments and for one whose kind changed.
    void aNewParseKeepsWhatDidNotChange()
    {
        StoreFixture fixture(QStringLiteral("Para one.\n\n```py\nx = 1\n```\n\nPara two\n\n```\nend\n```"));
        const QList<QWidget *> before = fixture.made();
        QCOMPARE(before.size(), 4);
        const QPointer<QWidget> endBlock = before[3];
        fixture.show(QStringLiteral("Para one.\n\n```py\nx = 2\n```\n\nPara two grows\n\n| a |\n|---|\n| 1 |\n\n```\nnew\n```"));
        const QList<QWidget *> after = fixture.made();
        QCOMPARE(after.size(), 5);
        QCOMPARE(after[0], before[0]); // unchanged
        QCOMPARE(after[1], before[1]); // code updated in place
        QCOMPARE(static_cast<CodeBlockView *>(after[1])->code(), QStringLiteral("x = 2"));
        QCOMPARE(after[2], before[2]); // the run rebuilt in place
        QCOMPARE(static_cast<MarkdownTextSegment *>(after[2])->shownText(), QStringLiteral("Para two grows"));
        // A table where a code block was: a new widget, the block's gone.
        QVERIFY(qobject_cast<MarkdownTextSegment *>(after[3]));
        QVERIFY(!endBlock);
        QCOMPARE(static_cast<CodeBlockView *>(after[4])->code(), QStringLiteral("new"));
        QCOMPARE(fixture.store.builtCount(), 5);
    }

    // Segments whose layouts were given up are let go whole, except those on screen; a segment let go keeps
    // where it lay and its height there, and is made again where it is drawn, read, or measured at a width it
    // has no height for (code, which does not wrap, answers from its record at any width).
    void segmentsGivenUpAreLetGoUnlessOnScreen()
    {
        const ResidentScope fewKept(2);
        StoreFixture fixture(steps(8));
        fixture.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.view));
        MarkdownSegmentStore &store = fixture.store;
        const qsizetype count = store.segments().size();
        QCOMPARE(count, 16);
        const QRect onScreen = fixture.view.rect();
        const QString shown = store.shownText();
        QList<QRect> placed;
        for (const auto &segment : store.segments())
            placed.append(store.segmentRect(segment));
        const int onScreenCount = int(std::count_if(placed.cbegin(), placed.cend(), [&](const QRect &r) {
            return r.intersects(onScreen);
        }));
        QVERIFY(onScreenCount > 0 && onScreenCount < count);
        QTRY_COMPARE(store.builtCount(), onScreenCount);
        qsizetype firstLetGoCode = -1;
        qsizetype firstLetGoText = -1;
        for (qsizetype i = 0; i < count; ++i) {
            const MarkdownSegmentStore::Segment &segment = store.segments()[i];
            QCOMPARE(segment.widget != nullptr, placed[i].intersects(onScreen));
            QCOMPARE(store.segmentRect(segment), placed[i]);
            if (segment.widget)
                continue;
            if (segment.code && firstLetGoCode < 0)
                firstLetGoCode = i;
            if (!segment.code && firstLetGoText < 0)
                firstLetGoText = i;
        }
        QVERIFY(firstLetGoCode >= 0 && firstLetGoText >= 0);
        const int built = store.builtCount();
        QCOMPARE(store.shownText(), shown); // read from the records, nothing made for it
        const MarkdownMetrics metrics = store.metrics();
        // At the width they lay at, and code at any width, the records answer.
        QCOMPARE(store.heightAt(firstLetGoText, 400, metrics), placed[firstLetGoText].height());
        QCOMPARE(store.heightAt(firstLetGoCode, 250, metrics), placed[firstLetGoCode].height());
        QCOMPARE(store.builtCount(), built);
        // A text run at a new width is made again, where it lay.
        store.heightAt(firstLetGoText, 250, metrics);
        QVERIFY(store.segments()[firstLetGoText].widget);
        QCOMPARE(store.segmentRect(store.segments()[firstLetGoText]), placed[firstLetGoText]);
        // Drawn, a code block is made again, where it lay, with its code.
        store.ensureBuilt(placed[firstLetGoCode]);
        auto *code = qobject_cast<CodeBlockView *>(store.segments()[firstLetGoCode].widget);
        QVERIFY(code && code->isBuilt());
        QCOMPARE(store.segmentRect(store.segments()[firstLetGoCode]), placed[firstLetGoCode]);
        QCOMPARE(store.shownText(), shown);
        // Read whole, every segment has its widget again.
        QCOMPARE(store.widgets().size(), count);
        QCOMPARE(store.builtCount(), int(count));
    }

    // A run whose link has the keyboard keeps its widget off screen, though it gave its layout up.
    void aSegmentWithTheKeyboardStays()
    {
        const ResidentScope fewKept(2);
        StoreFixture fixture(steps(8));
        fixture.view.show();
        fixture.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.view));
        MarkdownSegmentStore &store = fixture.store;
        const qsizetype run = store.segments().size() - 2;
        const MarkdownSegmentStore::Segment &segment = store.segments()[run];
        QVERIFY(!segment.code && !store.segmentRect(segment).intersects(fixture.view.rect()));
        const QPointer<QWidget> widget = segment.widget;
        auto *link = widget->findChild<MarkdownLinkStop *>();
        QVERIFY(link);
        link->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), link);
        // Its layout given up, and the letting go that follows done, it is there still.
        QTRY_VERIFY(!widget || !static_cast<MarkdownTextSegment *>(widget.data())->isBuilt());
        QTRY_VERIFY(!SliceScheduler::instance().isScheduled(&store));
        QVERIFY(!store.segments()[run - 2].widget);
        QVERIFY(widget);
        QCOMPARE(store.segments()[run].widget, widget.data());
    }
};

QTEST_MAIN(MarkdownSegmentStoreTest)
#include "tst_MarkdownSegmentStore.moc"
