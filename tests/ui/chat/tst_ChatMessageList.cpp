#include "ui/chat/ChatMessageList.h"

#include "support/ChatFixture.h"
#include "support/ResidentScope.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/search/HighlightedText.h"
#include "ui/message/search/SearchMarks.h"
#include "engine/SearchService.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

// Counts the resizes of the widgets it watches.
class ResizeCounter : public QObject {
public:
    int resizes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        resizes += event->type() == QEvent::Resize;
        return false;
    }
};

// Draws the Markdown views it watches itself, counting the segments each had made before and after it was
// drawn: a segment made while drawing is made in the same pass as the paint.
class PaintWatcher : public QObject {
public:
    int paints = 0;
    int madeWhileDrawing = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = qobject_cast<MarkdownView *>(watched);
        if (!view || event->type() != QEvent::Paint)
            return false;
        const int before = view->builtSegmentCount();
        static_cast<QObject *>(view)->event(event);
        ++paints;
        madeWhileDrawing += view->builtSegmentCount() - before;
        return true;
    }
};

// Counts the segments of a Markdown view made (shown for the first time), wherever they are made: ahead, while
// drawing or while measuring.
class SegmentsMade : public QObject {
public:
    explicit SegmentsMade(const QWidget *view)
        : m_view(view)
    {
        qApp->installEventFilter(this);
    }
    ~SegmentsMade() override { qApp->removeEventFilter(this); }
    int made = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && (qobject_cast<CodeBlockView *>(watched) || qobject_cast<MarkdownTextSegment *>(watched))
            && m_view->isAncestorOf(static_cast<QWidget *>(watched)))
            ++made;
        return false;
    }

private:
    const QWidget *m_view;
};

// Notes, for each plain text view it meets, whether its text was laid out in full at its width when it was
// first given a size to show at (the size kept while it was hidden is delivered as it is shown).
class FirstSizeWatch : public QObject {
public:
    FirstSizeWatch() { qApp->installEventFilter(this); }
    ~FirstSizeWatch() override { qApp->removeEventFilter(this); }
    QHash<const QObject *, bool> laidOut;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && !laidOut.contains(watched)) {
            if (auto *plain = qobject_cast<HighlightedText *>(watched))
                laidOut.insert(watched, plain->isLaidOut(static_cast<QResizeEvent *>(event)->size().width()));
        }
        return false;
    }
};

QString longAnswer(int number, int parts)
{
    QString text;
    for (int i = 0; i < parts; ++i)
        text += QStringLiteral("Paragraph %1.%2 of an answer long enough to wrap over several lines of the row.\n\n"
                               "```cpp\nint value_%1_%2 = %2;\n```\n\n").arg(number).arg(i);
    return text;
}

QList<Message> messages(int count, const QString &prefix)
{
    QList<Message> list;
    for (int i = 0; i < count; ++i) {
        Message message;
        message.id = QUuid::createUuid();
        message.role = i % 2 ? MessageRole::Assistant : MessageRole::User;
        message.content = QStringLiteral("%1 %2").arg(prefix).arg(i);
        list.append(message);
    }
    return list;
}

}

class ChatMessageListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The long answers here parse slowly under the sanitizers on a loaded machine: the guard against
    // pathological text must not turn them to plain text.
    void initTestCase() { MarkdownView::setParseBudgetMs(10000); }

    void init()
    {
        m_chat = std::make_unique<ChatFixture>();
        m_area = std::make_unique<QScrollArea>();
        m_area->setWidgetResizable(true);
        m_area->resize(400, 600);
        m_list = new ChatMessageList(m_chat->viewModel, nullptr, m_chat->personas);
        m_area->setWidget(m_list);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    }

    void cleanup()
    {
        m_area.reset();
        m_chat.reset();
    }

    // However the messages change, the rows show them top to bottom in message order, one row per
    // message, and a row lives as long as its message.
    void rowsFollowTheMessagesInOrder()
    {
        ChatViewModel &model = m_chat->viewModel;
        QList<Message> list = messages(3 * ChatMessageList::groupSize + 5, QStringLiteral("first"));
        model.setMessages(list);
        QTRY_VERIFY(shownInOrder());

        ChatMessageList::Row *kept = m_list->row(list.at(50).id);
        list.remove(10, 2); // a pair in the middle
        list.append(messages(ChatMessageList::groupSize + 3, QStringLiteral("later")));
        list.prepend(messages(2, QStringLiteral("earlier")).first());
        list.insert(40, messages(1, QStringLiteral("inserted")).first());
        model.setMessages(list);
        QTRY_VERIFY(shownInOrder());
        QCOMPARE(m_list->row(list.at(50 - 2 + 1 + 1).id), kept);

        std::reverse(list.begin(), list.end());
        model.setMessages(list);
        QTRY_VERIFY(shownInOrder());
        QCOMPARE(m_list->row(kept->messageId()), kept);

        model.setMessages(list.mid(0, 3));
        QTRY_VERIFY(shownInOrder());
        model.setMessages({});
        QTRY_VERIFY(shownInOrder());
    }

    // A conversation long enough for several blocks of groups: rows added before the first (splitting its
    // groups and its block), after the last and in the middle, rows dropped, and a row early on that grows,
    // leave every row shown once, in message order, below the one before.
    void aLongConversationStaysInOrderOverSeveralBlocks()
    {
        ChatViewModel &model = m_chat->viewModel;
        const int perBlock = ChatMessageList::blockSize * ChatMessageList::groupSize;
        QList<Message> list = messages(2 * perBlock + 5, QStringLiteral("first"));
        model.setMessages(list);
        QTRY_VERIFY(shownInOrder());

        ChatMessageList::Row *kept = m_list->row(list.at(perBlock + 3).id);
        list = messages(2 * perBlock + 40, QStringLiteral("earlier")) + list;
        list.remove(perBlock, 2);
        list.insert(3 * perBlock, messages(1, QStringLiteral("inserted")).first());
        list.append(messages(ChatMessageList::groupSize + 3, QStringLiteral("later")));
        model.setMessages(list);
        QTRY_VERIFY_WITH_TIMEOUT(shownInOrder(), 30000);
        QCOMPARE(m_list->row(kept->messageId()), kept);

        model.updateMessage(5, [](Message &message) { message.content = QStringLiteral("A row that grows\n\n").repeated(20); });
        QTRY_VERIFY_WITH_TIMEOUT(allRendered(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(shownInOrder(), 30000);
    }

    // A group that grows in the middle is split, so no group grows without bound.
    void insertionsInTheMiddleStayInOrder()
    {
        ChatViewModel &model = m_chat->viewModel;
        QList<Message> list = messages(4, QStringLiteral("row"));
        model.setMessages(list);
        for (int i = 0; i < 3 * ChatMessageList::groupSize; ++i) {
            list.insert(2, messages(1, QStringLiteral("inserted %1").arg(i)).first());
            model.setMessages(list);
        }
        QTRY_VERIFY(shownInOrder());
        QWidget *parent = m_list->rows().at(2)->parentWidget();
        int inParent = 0;
        for (ChatMessageList::Row *row : m_list->rows())
            inParent += row->parentWidget() == parent;
        QVERIFY(inParent <= 2 * ChatMessageList::groupSize);
    }

    // An answer that grows moves only what lies below it: the rows above, even far longer ones, keep
    // their size and their text is never laid out again, however often the growing row's height changes.
    void aGrowingRowLeavesTheRowsAboveAlone()
    {
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // the width stays, whenever the bar would come
        ChatViewModel &model = m_chat->viewModel;
        QList<Message> list = messages(6, QStringLiteral("row"));
        for (int i = 1; i < list.size(); i += 2)
            list[i].content = longAnswer(i, i + 2 < list.size() ? 20 : 1);
        model.setMessages(list);
        QTRY_VERIFY(allRendered());
        QTRY_VERIFY(shownInOrder());

        ResizeCounter counter;
        const QList<ChatMessageList::Row *> rows = m_list->rows();
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            rows.at(i)->installEventFilter(&counter);
            if (MarkdownView *markdown = rows.at(i)->content()->markdownView())
                markdown->installEventFilter(&counter);
        }
        const qsizetype last = list.size() - 1;
        for (int round = 1; round <= 5; ++round) {
            model.updateMessage(last, [&](Message &message) { message.content += longAnswer(100 + round, 1); });
            QTRY_VERIFY(allRendered());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QTRY_VERIFY(shownInOrder());
        QCOMPARE(counter.resizes, 0);
    }

    // A change to one message reaches its own row, with the new text, and no other row: the others draw
    // nothing again and keep their messages.
    void anUpdateReachesOnlyItsRow()
    {
        ChatViewModel &model = m_chat->viewModel;
        const QList<Message> list = messages(6, QStringLiteral("row"));
        model.setMessages(list);
        QTRY_VERIFY(allRendered());
        QTRY_VERIFY(shownInOrder());
        const QList<ChatMessageList::Row *> rows = m_list->rows();
        QList<std::shared_ptr<QSignalSpy>> redraws;
        for (ChatMessageList::Row *row : rows)
            redraws.append(std::make_shared<QSignalSpy>(row->content(), &MessageContentView::shownTextChanged));

        const qsizetype changed = 3;
        model.updateMessage(changed, [](Message &message) { message.content = QStringLiteral("A *new* text"); });
        QCOMPARE(m_list->rows(), rows);
        QCOMPARE(rows.at(changed)->message().content, QStringLiteral("A *new* text"));
        QTRY_VERIFY(allRendered());
        QCOMPARE(rows.at(changed)->content()->shownText(), QStringLiteral("A new text"));
        QTRY_VERIFY(shownInOrder());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(redraws.at(i)->isEmpty(), i != changed);
            if (i != changed)
                QCOMPARE(rows.at(i)->message(), list.at(i));
        }
    }

    // Closing a long conversation: its rows leave the column at once and nothing of them is drawn or keeps
    // the focus; they are destroyed over the passes that follow, and the list, asked to hide meanwhile,
    // takes no room until it hides once the last one is gone.
    void aClosedConversationLeavesAtOnceAndGoesOverSeveralPasses()
    {
        ChatViewModel &model = m_chat->viewModel;
        QList<Message> list = messages(6, QStringLiteral("row"));
        for (int i = 1; i < list.size(); i += 2)
            list[i].content = longAnswer(i, 40);
        model.setMessages(list);
        QTRY_VERIFY_WITH_TIMEOUT(allRendered(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(shownInOrder(), 60000);
        const QList<ChatMessageList::Row *> rows = m_list->rows();
        const QList<QPointer<QWidget>> gone(rows.cbegin(), rows.cend());
        // A code block of the last answer, with its parts (a block out of sight, or let go, is made as the
        // keyboard comes to it).
        CodeBlockView *block = nullptr;
        for (QWidget *segment : m_list->rows().last()->content()->markdownView()->segmentWidgets()) {
            if ((block = qobject_cast<CodeBlockView *>(segment)))
                break;
        }
        QVERIFY(block);
        block->ensureBuilt();
        block->content()->textPane()->setFocus();
        QVERIFY(block->content()->textPane()->hasFocus());

        model.setMessages({});
        m_list->setShown(false);
        QVERIFY(m_list->rows().isEmpty());
        QVERIFY(!QApplication::focusWidget() || !rows.last()->isAncestorOf(QApplication::focusWidget()));
        for (ChatMessageList::Row *row : rows) {
            if (!row->isVisible())
                continue;
            // Above the list, where nothing of it is drawn.
            QVERIFY(row->mapTo(m_list, QPoint(0, row->height())).y() <= 0);
        }
        QVERIFY(m_list->isReaping());
        QVERIFY(m_list->isVisible() && m_list->maximumHeight() == 0);

        QTRY_VERIFY(!m_list->isReaping());
        QVERIFY(std::all_of(gone.cbegin(), gone.cend(), [](const QPointer<QWidget> &row) { return row.isNull(); }));
        QVERIFY(!m_list->isVisible());
        QVERIFY(m_list->findChildren<ChatMessageList::Row *>().isEmpty());

        // A new conversation shows again, in full.
        model.setMessages(messages(2, QStringLiteral("new")));
        m_list->setShown(true);
        QTRY_VERIFY(shownInOrder());
        QVERIFY(m_list->isVisible());
    }

    // A query in a long conversation: the rows off screen follow over several passes, ordered once, and
    // every row ends plain with each of its matches marked; clearing brings every row's Markdown back.
    void aQueryMarksEveryRowOnAndOffScreen()
    {
        SearchService search;
        auto *list = new ChatMessageList(m_chat->viewModel, &search, m_chat->personas);
        m_area->setWidget(list);
        QList<Message> contents = messages(3 * ChatMessageList::groupSize, QStringLiteral("needle and another needle in row"));
        m_chat->viewModel.setMessages(contents);
        QTRY_VERIFY(std::all_of(list->rows().cbegin(), list->rows().cend(), [](ChatMessageList::Row *row) {
            return row->content()->markdownView() && row->content()->markdownView()->isUpToDate();
        }));
        search.showSearch(contents);
        search.setSearchQuery(QStringLiteral("needle"));
        search.searchQueryChanged();
        RowRefreshQueue &refreshes = SearchMarks::of(search).rowRefreshes();
        QTRY_VERIFY_WITH_TIMEOUT(findCaughtUp(search), 30000);
        int current = 0;
        for (ChatMessageList::Row *row : list->rows()) {
            QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
            const QList<HighlightedText::Mark> marks = row->content()->plainText()->drawnMarks();
            QCOMPARE(marks.size(), 2);
            current += std::count_if(marks.cbegin(), marks.cend(), [](const HighlightedText::Mark &m) { return m.current; });
        }
        QCOMPARE(current, 1);

        search.clearSearch();
        QTRY_VERIFY_WITH_TIMEOUT(refreshes.isEmpty(), 30000);
        for (ChatMessageList::Row *row : list->rows())
            QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Markdown);

        // Typed again, the rows' groups known by now, and the list scrolled from the end to the top before
        // the rows there had their turn: the rows that come on screen are plain at once, and every row ends
        // plain and marked.
        QScrollBar *bar = m_area->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::sendPostedEvents();
        search.setSearchQuery(QStringLiteral("needle"));
        search.searchQueryChanged();
        QVERIFY(!refreshes.isEmpty());
        bar->setValue(0);
        int onScreen = 0;
        for (ChatMessageList::Row *row : list->rows()) {
            if (RowRefreshQueue::screensAway(row, m_area.get()) == 0) {
                ++onScreen;
                QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
            }
        }
        QVERIFY(onScreen > 0);
        QTRY_VERIFY_WITH_TIMEOUT(findCaughtUp(search), 30000);
        for (ChatMessageList::Row *row : list->rows()) {
            QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
            QCOMPARE(row->content()->plainText()->drawnMarks().size(), 2);
        }
    }

    // The find bar just opened: the rows lay their plain text out ahead, nearest the screen first, so that a
    // keystroke soon after finds the rows on screen ready. Scrolled to the end, the last row is ready before
    // the first row (dozens of screens above) is begun.
    void theRowsNearTheScreenAreLaidOutAheadFirst()
    {
        SearchService search;
        QList<Message> contents;
        ChatMessageList *list = renderedAtTheEnd(
            search, QStringLiteral("A paragraph long enough to wrap over a few lines of the row, again and again.\n\n"), contents);
        QVERIFY(list);
        ChatMessageList::Row *first = list->rows().constFirst();
        ChatMessageList::Row *last = list->rows().constLast();
        QVERIFY(!first->content()->plainText() && !last->content()->plainText());

        search.showSearch(contents);
        // A pass of the event loop at a time, until the first row has begun.
        for (int pass = 0; pass < 100000 && !first->content()->plainText(); ++pass)
            QCoreApplication::processEvents();
        QVERIFY(last->content()->plainText());
        QTRY_VERIFY_WITH_TIMEOUT(!SearchMarks::of(search).hasPendingPreparation(), 30000);
        for (ChatMessageList::Row *row : list->rows())
            QVERIFY(row->content()->plainText());
    }

    // Scrolled back to long answers whose segments were let go, the segments coming into sight are made as
    // the list moves (here in a column with other views, as the chat shows it), before they are drawn; what
    // is drawn is what was drawn there before.
    void segmentsComingIntoSightAreMadeBeforeTheyAreDrawn()
    {
        const ResidentScope fewBuilt(30);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Above the list")));
        layout->addWidget(m_area->takeWidget());
        m_area->setWidget(column);
        QVERIFY(showLongAnswers(3));
        QScrollBar *bar = m_area->verticalScrollBar();
        MarkdownView *first = m_list->rows().at(1)->content()->markdownView();
        const QImage top = settledPart(first);

        // At the end, the first answer is let go but for a few segments.
        bar->setValue(bar->maximum());
        // Let go over passes of the event loop, which a loaded machine spreads out.
        QTRY_VERIFY_WITH_TIMEOUT(first->builtSegmentCount() < segmentsPerAnswer / 4, 30000);
        PaintWatcher watcher;
        first->installEventFilter(&watcher);
        // The reader scrolls back with the wheel.
        while (bar->value() > 0) {
            const QPoint at = m_area->viewport()->rect().center();
            QWheelEvent wheel(at, m_area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(m_area->viewport(), &wheel);
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(drawnPart(first), top, 30000);
        QVERIFY(watcher.paints > 0);
        QCOMPARE(watcher.madeWhileDrawing, 0);
        first->removeEventFilter(&watcher);
    }

    // Scrolled up into the middle of a long answer let go, the view makes the segments a screen above the
    // top of the screen over the passes after, before they come into sight.
    void aScreenAheadIsMadeBeforeItComesIntoSight()
    {
        const ResidentScope fewBuilt(30);
        QVERIFY(showLongAnswers(2));
        QScrollBar *bar = m_area->verticalScrollBar();
        MarkdownView *first = m_list->rows().at(1)->content()->markdownView();
        // Where the first answer's code blocks lie in the list (each made for it).
        QList<QRect> blocks;
        for (QWidget *segment : first->segmentWidgets()) {
            if (qobject_cast<CodeBlockView *>(segment))
                blocks.append(QRect(segment->mapTo(m_list, QPoint()), segment->size()));
        }
        QCOMPARE(blocks.size(), segmentsPerAnswer / 2);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(first->builtSegmentCount() < segmentsPerAnswer / 2);

        const int middle = first->mapTo(m_list, QPoint(0, first->height() / 2)).y();
        bar->setValue(middle);
        const int height = m_area->viewport()->height();
        const QRect ahead(0, middle - height, m_list->width(), height);
        // Made: drawn there with its parts, at its place.
        auto made = [&](const QRect &block) {
            const QPoint centre = first->mapFrom(m_list, block.center());
            QWidget *hit = first->childAt(centre);
            while (hit && !qobject_cast<CodeBlockView *>(hit))
                hit = hit->parentWidget();
            auto *view = qobject_cast<CodeBlockView *>(hit);
            return view && view->isBuilt() && QRect(view->mapTo(m_list, QPoint()), view->size()) == block;
        };
        const auto inAhead = [&] {
            QList<QRect> found;
            std::copy_if(blocks.cbegin(), blocks.cend(), std::back_inserter(found),
                         [&](const QRect &block) { return ahead.contains(block); });
            return found;
        }();
        QVERIFY(inAhead.size() >= 2);
        QTRY_VERIFY(std::all_of(inAhead.cbegin(), inAhead.cend(), made));
    }

    // Made ahead over several passes, a run of segments waits hidden until it is all made: scrolled into
    // while it is being made, straight on or after turning back and coming again, it is drawn as before.
    void aRunMadeAheadIsDrawnWhereverTheScrollStops_data()
    {
        QTest::addColumn<bool>("turnBack");
        QTest::newRow("scrolled on into it") << false;
        QTest::newRow("turned back, then into it") << true;
    }

    void aRunMadeAheadIsDrawnWhereverTheScrollStops()
    {
        QFETCH(bool, turnBack);
        const ResidentScope fewBuilt(30);
        QVERIFY(showLongAnswers(2));
        QScrollBar *bar = m_area->verticalScrollBar();
        MarkdownView *first = m_list->rows().at(1)->content()->markdownView();
        const int middle = first->mapTo(m_list, QPoint(0, first->height() / 2)).y();
        const int above = middle - m_area->viewport()->height();
        bar->setValue(above);
        const QImage drawn = settledPart(first);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(first->builtSegmentCount() < segmentsPerAnswer / 2);

        bar->setValue(middle);
        QCoreApplication::processEvents(); // a slice or two of the screen above
        QCoreApplication::processEvents();
        if (turnBack) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        bar->setValue(above);
        QTRY_COMPARE_WITH_TIMEOUT(drawnPart(first), drawn, 30000);
    }

    // Scrolled up into a long answer let go while the last answer goes on growing below: the rows below move
    // and grow again and again, but nothing scrolls, so the view makes no more than one scroll allows ahead.
    // (The growing answer's new segments push the ones made ahead out of the layouts kept; made again after
    // every move, they would take turns with it for as long as it grows.)
    void rowsThatOnlyMoveMakeNothingMoreAhead()
    {
        const int capacity = 30;
        const ResidentScope fewBuilt(capacity);
        QVERIFY(showLongAnswers(3));
        QScrollBar *bar = m_area->verticalScrollBar();
        MarkdownView *first = m_list->rows().at(1)->content()->markdownView();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(first->builtSegmentCount() < segmentsPerAnswer / 2);

        SegmentsMade made(first);
        bar->setValue(first->mapTo(m_list, QPoint(0, first->height() / 2)).y());
        QTRY_VERIFY(made.made > 0); // the screen shown and the one above it
        for (int before = -1; before != made.made; QTest::qWait(200))
            before = made.made;
        made.made = 0;
        const qsizetype last = m_chat->viewModel.messages().size() - 1;
        for (int round = 1; round <= 10; ++round) {
            m_chat->viewModel.updateMessage(last, [&](Message &message) { message.content += longAnswer(200 + round, 8); });
            QTRY_VERIFY_WITH_TIMEOUT(allRendered(), 30000);
            QTest::qWait(20);
        }
        QVERIFY2(made.made <= capacity / 2, qPrintable(QString::number(made.made)));
    }

    // A query typed the moment the find bar opens, before any row was laid out ahead: while the rows follow
    // the query, the laying out ahead waits for them. Whether the query stays (every row ends plain, marked)
    // or is emptied before the rows caught up (every row ends rendered again), the rows still waiting are
    // laid out ahead afterwards, so that the next keystroke finds them ready.
    void aQueryTypedAsTheBarOpensLeavesNoRowUnprepared_data()
    {
        QTest::addColumn<bool>("clearBeforeCaughtUp");
        QTest::newRow("query kept") << false;
        QTest::newRow("query emptied while the rows follow") << true;
    }

    void aQueryTypedAsTheBarOpensLeavesNoRowUnprepared()
    {
        QFETCH(bool, clearBeforeCaughtUp);
        SearchService search;
        QList<Message> contents;
        ChatMessageList *list = renderedAtTheEnd(
            search, QStringLiteral("Row %1: a needle in a paragraph long enough to wrap over a few lines.\n\n"), contents);
        QVERIFY(list);

        SearchMarks &marks = SearchMarks::of(search);
        search.showSearch(contents);
        search.setSearchQuery(QStringLiteral("needle"));
        search.searchQueryChanged();
        RowRefreshQueue &refreshes = marks.rowRefreshes();
        QVERIFY(!refreshes.isEmpty());
        QVERIFY(marks.hasPendingPreparation());
        if (clearBeforeCaughtUp) {
            QCoreApplication::processEvents();
            QVERIFY(!refreshes.isEmpty());
            search.clearSearch();
        }
        QTRY_VERIFY_WITH_TIMEOUT(findCaughtUp(search) && !marks.hasPendingPreparation(), 30000);
        const auto expected = clearBeforeCaughtUp ? MessageContentView::Presentation::Markdown
                                                  : MessageContentView::Presentation::Plain;
        for (ChatMessageList::Row *row : list->rows()) {
            QCOMPARE(row->content()->presentation(), expected);
            HighlightedText *plain = row->content()->plainText();
            QVERIFY(plain);
            QVERIFY(plain->isLaidOut(plain->width()));
            QCOMPARE(plain->drawnMarks().size(), clearBeforeCaughtUp ? 0 : 12);
        }
    }

    // A query typed as the find bar opens, before any row was laid out ahead: a row off screen lays its plain
    // text out in steps of its own before it turns plain, so it shows its text laid out in full from the
    // start (a few rows hold long texts, laid out over many steps) with every mark of it. Rows that go while
    // the others follow are skipped.
    void aRowNotLaidOutAheadTurnsPlainWithItsTextLaidOut()
    {
        SearchService search;
        QList<Message> contents;
        const QString paragraph = QStringLiteral("Row %1: a needle in a paragraph long enough to wrap over a few lines.\n\n");
        ChatMessageList *list = renderedAtTheEnd(search, paragraph, contents);
        QVERIFY(list);
        constexpr int longRows[] = {40, 41, 60};
        for (int i : longRows)
            contents[i].content = QString(paragraph).replace(QStringLiteral("%1"), QString::number(i)).repeated(600);
        m_chat->viewModel.setMessages(contents);
        QTRY_VERIFY_WITH_TIMEOUT(allRendered(list), 60000);
        QCoreApplication::sendPostedEvents();
        QScrollBar *bar = m_area->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::sendPostedEvents();
        for (int i : longRows)
            QVERIFY(list->rows().at(i)->content()->plainText() == nullptr);

        SearchMarks &marks = SearchMarks::of(search);
        FirstSizeWatch firstSizes;
        search.showSearch(contents);
        search.setSearchQuery(QStringLiteral("needle"));
        search.searchQueryChanged();
        const QList<ChatMessageList::Row *> rows = list->rows();
        QList<QPointer<ChatMessageList::Row>> following;
        for (ChatMessageList::Row *row : rows) {
            if (row->content()->presentation() != MessageContentView::Presentation::Plain)
                following.append(row);
        }
        QVERIFY(following.size() > rows.size() / 2);
        // Three rows far above the screen go while the others follow.
        QList<Message> kept = contents;
        kept.remove(0, 3);
        QList<QPointer<ChatMessageList::Row>> gone{rows[0], rows[1], rows[2]};
        RowRefreshQueue &refreshes = marks.rowRefreshes();
        QCoreApplication::processEvents();
        m_chat->viewModel.setMessages(kept);
        for (int pass = 0; pass < 1000000 && !(refreshes.isEmpty() && !search.hasPendingSearch()); ++pass) {
            QCoreApplication::processEvents();
            for (const QPointer<ChatMessageList::Row> &row : std::as_const(following)) {
                if (!row || row->content()->presentation() != MessageContentView::Presentation::Plain)
                    continue;
                HighlightedText *plain = row->content()->plainText();
                QVERIFY2(plain->isLaidOut(plain->width()), qPrintable(row->message().content.left(8)));
                QVERIFY2(firstSizes.laidOut.value(plain), qPrintable(row->message().content.left(8)));
            }
        }
        QVERIFY(refreshes.isEmpty() && !search.hasPendingSearch());
        QTRY_VERIFY(std::all_of(gone.cbegin(), gone.cend(), [](const auto &row) { return row.isNull(); }));
        const QList<ChatMessageList::Row *> left = list->rows();
        QCOMPARE(left.size(), kept.size());
        const auto expectedMarks = [](const ChatMessageList::Row *row) { return row->message().content.size() > 10000 ? 600 : 12; };
        // The marks of the search's end reach the rows over a few passes too.
        QTRY_VERIFY(std::all_of(left.cbegin(), left.cend(), [&](const ChatMessageList::Row *row) {
            return row->content()->plainText()->drawnMarks().size() == expectedMarks(row);
        }));
        for (ChatMessageList::Row *row : left) {
            QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
            HighlightedText *plain = row->content()->plainText();
            QVERIFY(plain->isLaidOut(plain->width()));
            QCOMPARE(plain->drawnMarks().size(), expectedMarks(row));
        }
        QCOMPARE(std::count_if(left.cbegin(), left.cend(), [](const auto *row) { return row->content()->plainText()->pieceCount() > 8; }),
                 qsizetype(std::size(longRows)));
    }

private:
    static constexpr int segmentsPerAnswer = 80; // longAnswer(n, 40): a paragraph and a code block per part

    // Shows answers long answers, each after a short question, once they are drawn; false if they are not
    // drawn in time or do not reach over several screens.
    bool showLongAnswers(int answers)
    {
        QList<Message> list = messages(2 * answers, QStringLiteral("row"));
        for (int i = 1; i < list.size(); i += 2)
            list[i].content = longAnswer(i, segmentsPerAnswer / 2);
        m_chat->viewModel.setMessages(list);
        const int screen = m_area->viewport()->height();
        return QTest::qWaitFor([this] { return allRendered(); }, 30000)
               && QTest::qWaitFor([&] { return m_area->verticalScrollBar()->maximum() > 5 * answers * screen; });
    }

    // What the viewport shows of part (the rows' hover buttons, which follow the pointer, left out).
    QImage drawnPart(const QWidget *part) const
    {
        QWidget *viewport = m_area->viewport();
        return viewport->grab(QRect(part->mapTo(viewport, QPoint()), part->size()) & viewport->rect()).toImage();
    }

    // What the viewport shows of part as it stays (its code highlighted: on a busy machine the colours may
    // come later than a pause in the drawing).
    QImage settledPart(const QWidget *part) const
    {
        QWidget *viewport = m_area->viewport();
        // Compared afterwards: a wait that ran out shows there.
        (void)QTest::qWaitFor([&] {
            const QList<CodeTextPane *> panes = part->findChildren<CodeTextPane *>();
            return std::all_of(panes.cbegin(), panes.cend(), [viewport](const CodeTextPane *pane) {
                const bool inSight = pane->isVisible()
                                     && QRect(pane->mapTo(viewport, QPoint()), pane->size()).intersects(viewport->rect());
                return !inSight || pane->isHighlighted();
            });
        }, 30000);
        QImage last = drawnPart(part);
        for (int attempt = 0; attempt < 300; ++attempt) {
            QTest::qWait(100);
            const QImage now = drawnPart(part);
            if (now == last)
                break;
            last = now;
        }
        return last;
    }

    // A list over search of three groups of rows, each row a paragraph (%1: the row's number) 12 times, all
    // rendered and scrolled to the end; null if that did not come about. contents gets the messages.
    ChatMessageList *renderedAtTheEnd(SearchService &search, const QString &paragraph, QList<Message> &contents)
    {
        auto *list = new ChatMessageList(m_chat->viewModel, &search, m_chat->personas);
        m_area->setWidget(list);
        contents = messages(3 * ChatMessageList::groupSize, QString());
        for (qsizetype i = 0; i < contents.size(); ++i)
            contents[i].content = QString(paragraph).replace(QStringLiteral("%1"), QString::number(i)).repeated(12);
        m_chat->viewModel.setMessages(contents);
        if (!QTest::qWaitFor([list] {
                return std::all_of(list->rows().cbegin(), list->rows().cend(), [](ChatMessageList::Row *row) {
                    return row->content()->markdownView() && row->content()->markdownView()->isUpToDate();
                });
            }, 30000))
            return nullptr;
        QCoreApplication::sendPostedEvents();
        QScrollBar *bar = m_area->verticalScrollBar();
        if (!QTest::qWaitFor([&] { return bar->maximum() > 10 * m_area->viewport()->height(); }))
            return nullptr;
        bar->setValue(bar->maximum());
        QCoreApplication::sendPostedEvents();
        return list;
    }

    // Find has caught up with a query: the matches found, every row brought up to date and told its marks.
    static bool findCaughtUp(SearchService &search)
    {
        SearchMarks &marks = SearchMarks::of(search);
        return marks.rowRefreshes().isEmpty() && !search.hasPendingSearch() && !marks.hasUntoldMarks();
    }

    bool allRendered() const { return allRendered(m_list); }

    static bool allRendered(const ChatMessageList *list)
    {
        for (const ChatMessageList::Row *row : list->rows()) {
            const MarkdownView *markdown = row->content()->markdownView();
            if (markdown && !markdown->isUpToDate())
                return false;
        }
        return true;
    }

    bool shownInOrder() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<Message> &expected = m_chat->viewModel.messages();
        const QList<ChatMessageList::Row *> rows = m_list->rows();
        if (rows.size() != expected.size() || m_list->findChildren<ChatMessageList::Row *>().size() != rows.size())
            return false;
        int bottom = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ChatMessageList::Row *row = rows.at(i);
            const int top = row->mapTo(m_list, QPoint()).y();
            if (row->messageId() != expected.at(i).id || row->message().content != expected.at(i).content
                || !row->isVisible() || top <= bottom)
                return false;
            bottom = top + row->height() - 1;
        }
        const int anchorTop = m_list->bottomAnchor()->mapTo(m_list, QPoint()).y();
        return anchorTop > bottom;
    }

    std::unique_ptr<ChatFixture> m_chat;
    std::unique_ptr<QScrollArea> m_area;
    ChatMessageList *m_list = nullptr;
};

QTEST_MAIN(ChatMessageListTest)
#include "tst_ChatMessageList.moc"
