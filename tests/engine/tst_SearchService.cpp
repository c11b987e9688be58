/*
 * Drives the conversation search service through its public calls and checks what it finds and
 * what it posts. Most matching tests go through one helper that opens the bar, sets a query and
 * searches at once, then compare the result with tables of start and length ranges. Other tests
 * cover stepping through hits across messages, keeping or resetting the current hit when the
 * messages or the query change, the delayed search after typing and its sliced run on long
 * conversations, and the scroll requests posted through the shared notification center, which
 * carry sizes taken from a main-window size provider.
 */
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchMatchScrollInfo.h"
#include "engine/SearchService.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Each message gets a new identifier, so a test can tell from its id which message a match belongs
// to.
Message message(const QString &content)
{
    Message m;
    m.id = QUuid::createUuid();
    m.content = content;
    return m;
}

QList<Message> messages(const QStringList &contents)
{
    QList<Message> list;
    for (const QString &content : contents)
        list.append(message(content));
    return list;
}

// Records the posts of one notification name.
class Recorder : public QObject {
public:
    // Registers with the process-wide default center for one name and appends each notification
    // posted under it; each Recorder is a local of one test, so it counts only the posts made
    // during that test.
    explicit Recorder(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name,
                                                        [this](const Notification &n) { posts.append(n); });
    }
    QList<Notification> posts;
};

// A visible service searching the given contents at once.
void search(SearchService &service, const QList<Message> &list, const QString &query)
{
    // showSearch makes the service visible only when given messages, and performSearch runs at
    // once, skipping the delay used for typing.
    service.showSearch(list);
    service.setSearchQuery(query);
    service.performSearch();
}

using Ranges = QList<TextRange>;

}

// Registered so that QTest can carry a list of ranges in a data column.
Q_DECLARE_METATYPE(Ranges)

class SearchServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsHiddenAndEmpty()
    {
        SearchService service;
        QVERIFY(!service.isSearchVisible());
        QCOMPARE(service.searchQuery(), QString());
        QVERIFY(service.searchMatches().isEmpty());
        // matchPosition is a one-based position and a total, as the later (4, 5) for index 3 of 5
        // shows; with no matches it is (0, 0).
        QCOMPARE(service.currentMatchIndex(), 0);
        QCOMPARE(service.matchPosition(), qMakePair(0, 0));
    }

    void showSearchOpensOnlyOnAConversation()
    {
        Recorder focus(NotificationName::focusSearchInput);
        SearchService service;
        // An empty conversation leaves the bar hidden and posts no request to focus the input; a
        // non-empty one opens it and posts exactly one.
        service.showSearch({});
        QVERIFY(!service.isSearchVisible());
        QCOMPARE(focus.posts.size(), 0);

        service.showSearch(messages({QStringLiteral("hello")}));
        QVERIFY(service.isSearchVisible());
        QCOMPARE(focus.posts.size(), 1);
    }

    void findsMatches_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Ranges>("ranges");
        // Ranges are a start and a length in UTF-16 units. Matching ignores case and does not
        // overlap: it resumes after each hit, so aaaa holds two hits of aa and aaa holds only one.
        QTest::newRow("any case") << "Hello hELLO hello" << "HELLO" << Ranges{{0, 5}, {6, 5}, {12, 5}};
        QTest::newRow("a blank finds every blank") << "a b c" << " " << Ranges{{1, 1}, {3, 1}};
        QTest::newRow("no overlap") << "aaaa" << "aa" << Ranges{{0, 2}, {2, 2}};
        QTest::newRow("no overlap, odd run") << "aaa" << "aa" << Ranges{{0, 2}};
        QTest::newRow("empty content") << "" << "a" << Ranges{};
        QTest::newRow("no match") << "abc" << "x" << Ranges{};
        // Composed and decomposed forms match each other, and the length is counted in the stored
        // text: the decomposed é spans two units, which gives a length of 5 for a four-letter
        // query.
        QTest::newRow("composed query, decomposed text") << QStringLiteral("caf\u0065\u0301 ok") << QStringLiteral("café")
                                                          << Ranges{{0, 5}};
        QTest::newRow("decomposed query, composed text") << QStringLiteral("Café") << QStringLiteral("cafe\u0301")
                                                          << Ranges{{0, 4}};
        // A base letter followed by a combining accent does not match the bare letter, so only the
        // plain e at 3 counts.
        QTest::newRow("a base letter does not split its accent") << QStringLiteral("e\u0301 e") << "e"
                                                                  << Ranges{{3, 1}};
        // İ lowercases to two units, and the expected ranges count it as two, so each lies one
        // unit after its x in the stored text.
        QTest::newRow("after a character that lengthens when lowercased")
            << QStringLiteral("\u0130x x") << "x" << Ranges{{2, 1}, {4, 1}};
        // Each é, à and curly quote here counts as one stored unit, which puts ok at 17.
        QTest::newRow("ASCII after folded runs keeps its place")
            << QStringLiteral("Caf\u00e9 \u2019n\u2019 d\u00e9j\u00e0 vu ok") << "ok" << Ranges{{17, 2}};
        // A hit can span folded characters and ASCII: é at 3 through n at 6 gives a length of 4.
        QTest::newRow("a match across folded runs and ASCII")
            << QStringLiteral("caf\u00e9 \u2019n\u2019") << QStringLiteral("\u00e9 \u2019n") << Ranges{{3, 4}};
        QTest::newRow("an accent on an ASCII letter inside ASCII text")
            << QStringLiteral("abc e\u0301 e abc") << "e" << Ranges{{7, 1}};
        // The decomposed é at 0 and at 2 are two units each, and the composed é at 5 is one, all
        // found by the same composed query.
        QTest::newRow("an accent on the first letter")
            << QStringLiteral("e\u0301e\u0301 \u00e9") << QStringLiteral("\u00e9") << Ranges{{0, 2}, {2, 2}, {5, 1}};
        // Characters outside the basic plane take two units each, so the second hit starts at 5.
        QTest::newRow("outside the basic plane") << QStringLiteral("😀 a 😀") << QStringLiteral("😀")
                                                 << Ranges{{0, 2}, {5, 2}};
    }

    void findsMatches()
    {
        QFETCH(QString, content);
        QFETCH(QString, query);
        QFETCH(Ranges, ranges);
        SearchService service;
        // A leading message with no hits proves that a match names the message it came from and
        // that messages without hits get no entry.
        const QList<Message> list = messages({QStringLiteral("zzz"), content});
        search(service, list, query);
        if (ranges.isEmpty()) {
            QVERIFY(service.searchMatches().isEmpty());
            return;
        }
        QCOMPARE(service.searchMatches().size(), 1);
        QCOMPARE(service.searchMatches().first().messageId, list.at(1).id);
        QCOMPARE(service.searchMatches().first().ranges, ranges);
    }

    void currentMatchCountsAcrossMessages()
    {
        SearchService service;
        // Matches are grouped with one entry per message that has hits, while the current index
        // counts single hits across all of them: index 3 is the first hit of the third message,
        // hit 4 of 5.
        const QList<Message> list = messages({QStringLiteral("x x x"), QStringLiteral("none"), QStringLiteral("x x")});
        search(service, list, QStringLiteral("x"));
        QCOMPARE(service.searchMatches().size(), 2);
        QCOMPARE(service.totalMatchCount(), 5);
        for (int i = 0; i < 3; ++i)
            service.nextMatch();
        QCOMPARE(service.currentMatchIndex(), 3);
        // The second field is the hit's index within that message.
        QCOMPARE(service.currentMatch(), (SearchService::CurrentMatch{list.at(2).id, 0}));
        QCOMPARE(service.matchPosition(), qMakePair(4, 5));
    }

    void steppingWrapsAround()
    {
        SearchService service;
        search(service, messages({QStringLiteral("x x x x x")}), QStringLiteral("x"));
        // Stepping back from the first of five hits wraps to index 4, and stepping forward from
        // the last wraps to 0.
        service.previousMatch();
        QCOMPARE(service.currentMatchIndex(), 4);
        service.nextMatch();
        QCOMPARE(service.currentMatchIndex(), 0);
    }

    void steppingWithoutMatchesDoesNothing()
    {
        Recorder scroll(NotificationName::scrollToSearchMatch);
        SearchService service;
        search(service, messages({QStringLiteral("abc")}), QStringLiteral("x"));
        service.nextMatch();
        service.previousMatch();
        QCOMPARE(service.currentMatchIndex(), 0);
        QVERIFY(!service.currentMatch());
        // Waiting twice the scroll delay gives any delayed scroll request time to be posted before
        // the test checks that none was.
        QTest::qWait(SearchService::scrollDelayMilliseconds * 2);
        QCOMPARE(scroll.posts.size(), 0);
    }

    void sameQueryKeepsTheIndexWhileItExists_data()
    {
        QTest::addColumn<QString>("newContent");
        QTest::addColumn<int>("expectedIndex");
        // After two steps the index is 2; it is kept when the refreshed text still has a third
        // hit, and reset to 0 when only two hits remain.
        QTest::newRow("three matches remain") << "x x x" << 2;
        QTest::newRow("only two remain") << "x x" << 0;
    }

    void sameQueryKeepsTheIndexWhileItExists()
    {
        QFETCH(QString, newContent);
        QFETCH(int, expectedIndex);
        SearchService service;
        QList<Message> list = messages({QStringLiteral("x x x x")});
        search(service, list, QStringLiteral("x"));
        service.nextMatch();
        service.nextMatch();
        QCOMPARE(service.currentMatchIndex(), 2);
        list[0].content = newContent;
        service.updateMessages(list);
        QCOMPARE(service.currentMatchIndex(), expectedIndex);
    }

    void aNewQueryStartsAtTheFirstMatch()
    {
        SearchService service;
        search(service, messages({QStringLiteral("x y x y")}), QStringLiteral("x"));
        service.nextMatch();
        QCOMPARE(service.currentMatchIndex(), 1);
        // A different query starts again at the first hit, even though the old index of 1 also
        // exists among the new hits.
        service.setSearchQuery(QStringLiteral("y"));
        service.performSearch();
        QCOMPARE(service.totalMatchCount(), 2);
        QCOMPARE(service.currentMatchIndex(), 0);
    }

    // Typing brings the new query's first match into view; the conversation searched again for the same
    // query (an answer streaming in) leaves the view alone.
    void aNewQueryBringsItsFirstMatchIntoView()
    {
        Recorder scroll(NotificationName::scrollToSearchMatch);
        SearchService service;
        QList<Message> list = messages({QStringLiteral("x y"), QStringLiteral("y x")});
        search(service, list, QStringLiteral("y"));
        // The first scroll is posted after a delay, so QTRY waits for it; the range {2, 1} is the
        // y in "x y".
        QTRY_COMPARE(scroll.posts.size(), 1);
        auto info = scroll.posts.first().object.value<SearchMatchScrollInfo>();
        QCOMPARE(info.messageId, list.at(0).id);
        QCOMPARE(info.matchRange, (TextRange{2, 1}));

        // Refreshing the messages under the same query adds a hit but posts no scroll, and a query
        // with no hits posts none either.
        list[1].content = QStringLiteral("y x y");
        service.updateMessages(list);
        QCOMPARE(service.totalMatchCount(), 3);
        service.setSearchQuery(QStringLiteral("z"));
        service.performSearch();
        QTest::qWait(SearchService::scrollDelayMilliseconds * 3);
        QCOMPARE(scroll.posts.size(), 1);

        // For x the first hit is again in the first message, at 0.
        service.setSearchQuery(QStringLiteral("x"));
        service.performSearch();
        QTRY_COMPARE(scroll.posts.size(), 2);
        info = scroll.posts.last().object.value<SearchMatchScrollInfo>();
        QCOMPARE(info.messageId, list.at(0).id);
        QCOMPARE(info.matchRange, (TextRange{0, 1}));
    }

    void clearSearchKeepsTheBarOpen()
    {
        SearchService service;
        search(service, messages({QStringLiteral("x x")}), QStringLiteral("x"));
        service.nextMatch();
        // clearSearch empties the query and the matches but leaves the bar visible.
        service.clearSearch();
        QVERIFY(service.isSearchVisible());
        QCOMPARE(service.searchQuery(), QString());
        QCOMPARE(service.matchPosition(), qMakePair(0, 0));
    }

    void updateMessagesSearchesOnlyWhileOpenWithAQuery()
    {
        SearchService service;
        const QList<Message> list = messages({QStringLiteral("x")});
        // A query set while the bar is hidden does not make updateMessages search, though the
        // messages are still stored; once the bar is shown, the same call searches and emits once.
        service.setSearchQuery(QStringLiteral("x"));
        QSignalSpy searches(&service, &SearchService::searchMatchesChanged);
        service.updateMessages(list);
        QCOMPARE(searches.size(), 0);
        QCOMPARE(service.messages().size(), 1);

        service.showSearch(list);
        service.updateMessages(list);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(service.totalMatchCount(), 1);
    }

    // The folded count is zero until a query is searched and then follows the message list,
    // including removals. After the bar is hidden and the search cleared it returns to zero, and
    // later updates fold nothing.
    void foldsOnlyWhileAQueryIsActive()
    {
        SearchService service;
        QList<Message> list = messages({QStringLiteral("caf\u00e9 one"), QStringLiteral("two")});
        service.updateMessages(list);
        QCOMPARE(service.foldedMessageCount(), 0);
        service.showSearch(list);
        QCOMPARE(service.foldedMessageCount(), 0);

        service.setSearchQuery(QStringLiteral("o"));
        service.performSearch();
        QCOMPARE(service.foldedMessageCount(), 2);
        list.removeFirst();
        service.updateMessages(list);
        QCOMPARE(service.foldedMessageCount(), 1);

        service.setSearchVisible(false);
        service.clearSearch();
        QCOMPARE(service.foldedMessageCount(), 0);
        list.append(message(QStringLiteral("three")));
        service.updateMessages(list);
        QCOMPARE(service.foldedMessageCount(), 0);
    }

    void aMessageIsSearchedInItsLatestText()
    {
        // Streaming rewrites a message under the same identifier; the text searched must follow it.
        SearchService service;
        // The curly apostrophe and the é make the text non-ASCII, so positions must still map to
        // stored units after the append, which puts word at 7 and at 18.
        QList<Message> list = messages({QStringLiteral("it\u2019s a"), QStringLiteral("zzz")});
        search(service, list, QStringLiteral("word"));
        QCOMPARE(service.totalMatchCount(), 0);
        list[0].content += QStringLiteral(" word, caf\u00e9 word");
        service.updateMessages(list);
        QCOMPARE(service.searchMatches().size(), 1);
        QCOMPARE(service.searchMatches().first().ranges, (Ranges{{7, 4}, {18, 4}}));
        // Replacing the whole text under the same id replaces its ranges rather than keeping old
        // ones.
        list[0].content = QStringLiteral("word");
        service.updateMessages(list);
        QCOMPARE(service.searchMatches().first().ranges, (Ranges{{0, 4}}));
    }

    void typingIsDebounced()
    {
        SearchService service;
        service.showSearch(messages({QStringLiteral("abc")}));
        QSignalSpy searches(&service, &SearchService::searchMatchesChanged);
        service.setSearchQuery(QStringLiteral("a"));
        // searchQueryChanged starts the delay, so two quick calls leave nothing searched and one
        // search pending, which later runs once for the final query ab.
        service.searchQueryChanged();
        service.setSearchQuery(QStringLiteral("ab"));
        service.searchQueryChanged();
        QCOMPARE(searches.size(), 0);
        QVERIFY(service.hasPendingSearch());
        QTRY_COMPARE_WITH_TIMEOUT(searches.size(), 1, 5000);
        QCOMPARE(service.searchMatches().first().ranges, (Ranges{{0, 2}}));
        // Waiting twice the delay after that shows the earlier keystroke never runs a search of
        // its own.
        QTest::qWait(SearchService::debounceMilliseconds * 2);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(SearchService::debounceMilliseconds, 250);
    }

    // The search after the pause in typing reads a long conversation over several passes and publishes what
    // a search at once finds; a change of the messages meanwhile searches them at once, and the search under
    // way never publishes the older list.
    void theSearchAfterAPauseReadsALongConversationInSlices()
    {
        QStringList contents;
        // 3000 messages, each 20 repeats of a sentence that holds over twice, make the delayed
        // search long enough to run over several passes.
        for (int i = 0; i < 3000; ++i)
            contents << QStringLiteral("Message %1: the quick brown fox jumps over the lazy dog, twice over. ").arg(i).repeated(20);
        const QList<Message> list = messages(contents);
        SearchService atOnce;
        search(atOnce, list, QStringLiteral("over"));
        QCOMPARE(atOnce.searchMatches().size(), 3000);

        SearchService service;
        service.showSearch(list);
        QSignalSpy searches(&service, &SearchService::searchMatchesChanged);
        service.setSearchQuery(QStringLiteral("over"));
        service.searchQueryChanged();
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingSearch(), 60000);
        QCOMPARE(searches.size(), 1);
        // The sliced search must equal the immediate one message by message and range by range,
        // after a single emit.
        QCOMPARE(service.searchMatches().size(), atOnce.searchMatches().size());
        for (qsizetype i = 0; i < atOnce.searchMatches().size(); ++i) {
            QCOMPARE(service.searchMatches().at(i).messageId, atOnce.searchMatches().at(i).messageId);
            QCOMPARE(service.searchMatches().at(i).ranges, atOnce.searchMatches().at(i).ranges);
        }
        QCOMPARE(service.currentMatchIndex(), 0);

        // Most likely under way by now; if it ended already, the rest shows the same.
        service.setSearchQuery(QStringLiteral("lazy"));
        service.searchQueryChanged();
        // The wait covers the delay plus three slices before the messages are cut to two, and
        // updateMessages then searches those two at once.
        QTest::qWait(SearchService::debounceMilliseconds + SearchService::searchSliceMilliseconds * 3);
        const QList<Message> shorter = list.mid(0, 2);
        service.updateMessages(shorter);
        QCOMPARE(service.searchMatches().size(), 2);
        // When the pending run ends, the result is still the two-message one, each message holding
        // 20 hits of lazy.
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingSearch(), 60000);
        QCOMPARE(service.searchMatches().size(), 2);
        QCOMPARE(service.searchMatches().first().ranges.size(), 20);
    }

    void emptyingTheQueryClearsAtOnce()
    {
        SearchService service;
        search(service, messages({QStringLiteral("abc")}), QStringLiteral("a"));
        service.setSearchQuery(QStringLiteral("ab"));
        service.searchQueryChanged();
        // An empty query clears the matches at once and cancels the pending search instead of
        // waiting out the delay.
        service.setSearchQuery(QString());
        service.searchQueryChanged();
        QVERIFY(!service.hasPendingSearch());
        QVERIFY(service.searchMatches().isEmpty());
    }

    void clearSearchCancelsAPendingSearch()
    {
        SearchService service;
        service.showSearch(messages({QStringLiteral("abc")}));
        service.setSearchQuery(QStringLiteral("a"));
        service.searchQueryChanged();
        // Clearing the search while a typed query is pending cancels it, so no search runs after
        // the delay would have ended.
        service.clearSearch();
        QVERIFY(!service.hasPendingSearch());
        QTest::qWait(SearchService::debounceMilliseconds * 2);
        QVERIFY(service.searchMatches().isEmpty());
    }

    void stepsAskTheChatToScroll_data()
    {
        QTest::addColumn<bool>("hasWindow");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("fallback");
        // Each row gives the main window size offered and the sizes the request must carry: no
        // window gives 750 by 350, a small window 400 by 300, a large one 750 by 350, and a window
        // of zero width 600 by 400 with fallback positioning.
        QTest::newRow("no main window") << false << QSizeF() << 750.0 << 350.0 << false;
        QTest::newRow("smallest window") << true << QSizeF(300, 480) << 400.0 << 300.0 << false;
        QTest::newRow("large window") << true << QSizeF(1000, 700) << 750.0 << 350.0 << false;
        QTest::newRow("window without size") << true << QSizeF(0, 700) << 600.0 << 400.0 << true;
    }

    void stepsAskTheChatToScroll()
    {
        QFETCH(bool, hasWindow);
        QFETCH(QSizeF, window);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, fallback);
        Recorder scroll(NotificationName::scrollToSearchMatch);
        SearchService service;
        // The provider returns nullopt to mean there is no main window.
        service.setMainWindowSizeProvider([=]() -> std::optional<QSizeF> {
            return hasWindow ? std::optional<QSizeF>(window) : std::nullopt;
        });
        const QList<Message> list = messages({QStringLiteral("one x two x")});
        search(service, list, QStringLiteral("x"));
        // The query's first match, then the next.
        QTRY_COMPARE(scroll.posts.size(), 1);
        QCOMPARE(scroll.posts.first().object.value<SearchMatchScrollInfo>().matchRange, (TextRange{4, 1}));
        scroll.posts.clear();
        service.nextMatch();
        QTRY_COMPARE(scroll.posts.size(), 1);
        const auto info = scroll.posts.first().object.value<SearchMatchScrollInfo>();
        QCOMPARE(info.messageId, list.first().id);
        QCOMPARE(info.matchRange, (TextRange{10, 1}));
        // The request carries the message's full text alongside the range and the sizes.
        QCOMPARE(info.messageContent, list.first().content);
        QCOMPARE(info.containerWidth, width);
        QCOMPARE(info.viewportHeight, height);
        QCOMPARE(info.useFallbackPositioning, fallback);
    }

    void aRangeBeyondTheStoredTextScrollsToTheMessage()
    {
        Recorder scroll(NotificationName::scrollToSearchMatch);
        SearchService service;
        // "İ" lowercases to two code units, so the second match ends past the stored text.
        const QList<Message> list = messages({QStringLiteral("\u0130x\u0130x")});
        search(service, list, QStringLiteral("x"));
        QTRY_COMPARE(scroll.posts.size(), 1);
        scroll.posts.clear();
        service.nextMatch();
        // Here the step's post is counted without waiting.
        QCOMPARE(scroll.posts.size(), 1);
        const auto info = scroll.posts.first().object.value<SearchMatchScrollInfo>();
        QVERIFY(info.useFallbackPositioning);
        // A range that ends past the stored text is replaced by the empty range at 0 with fallback
        // positioning, and with no size provider set the width is 600, the same as in the
        // zero-width window row.
        QCOMPARE(info.matchRange, (TextRange{0, 0}));
        QCOMPARE(info.containerWidth, 600.0);
    }
};

QTEST_GUILESS_MAIN(SearchServiceTest)
#include "tst_SearchService.moc"
