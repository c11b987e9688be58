/*
 * Tests what HighlightedText draws for a search: each test sets the text, then the query, ranges
 * and current match, and checks either the marks reported by drawnMarks or the pixels of the shown
 * widget. Ranges that run past the text, start below zero or cut a character in two are dropped,
 * and the others stay. Marks are worked out again when the text changes. Painting them leaves the
 * height and the layout as they were.
 */
#include "ui/message/search/HighlightedText.h"

#include "support/PlainTextProbe.h"

#include <QSignalSpy>
#include <QTest>

using Mark = HighlightedText::Mark;

// QTest data columns need these types registered as metatypes.
Q_DECLARE_METATYPE(QList<TextRange>)
Q_DECLARE_METATYPE(QList<HighlightedText::Mark>)
Q_DECLARE_METATYPE(std::optional<TextRange>)

using namespace PlainTextProbe;

class HighlightedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A mark is drawn as current only when isCurrentMatch is true and its range equals current.
    // The ranges need not spell the query: in the first rows {4, 2} covers "b " and is still
    // drawn.
    void marksThatAreDrawn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<TextRange>>("ranges");
        QTest::addColumn<bool>("isCurrentMatch");
        QTest::addColumn<std::optional<TextRange>>("current");
        QTest::addColumn<QList<Mark>>("expected");

        const QList<TextRange> three{{0, 2}, {4, 2}, {8, 2}};
        QTest::newRow("second of three is current")
            << "ab ab ab ab" << "ab" << three << true << std::optional<TextRange>(TextRange{4, 2})
            << QList<Mark>{{{0, 2}, false}, {{4, 2}, true}, {{8, 2}, false}};
        QTest::newRow("current elsewhere: none drawn as current")
            << "ab ab ab ab" << "ab" << three << false << std::optional<TextRange>(TextRange{4, 2})
            << QList<Mark>{{{0, 2}, false}, {{4, 2}, false}, {{8, 2}, false}};
        QTest::newRow("current message without a current range")
            << "ab ab" << "ab" << QList<TextRange>{{0, 2}, {3, 2}} << true << std::optional<TextRange>()
            << QList<Mark>{{{0, 2}, false}, {{3, 2}, false}};
        QTest::newRow("empty query draws nothing")
            << "ab ab" << "" << QList<TextRange>{{0, 2}} << true << std::optional<TextRange>(TextRange{0, 2})
            << QList<Mark>{};
        // "abcdef" is 6 long, so {4, 3} would end at 7 and is dropped, while {1, 2} stays.
        QTest::newRow("range past the end is skipped, others stay")
            << "abcdef" << "ef" << QList<TextRange>{{1, 2}, {4, 3}} << false << std::optional<TextRange>()
            << QList<Mark>{{{1, 2}, false}};
        QTest::newRow("negative location is skipped")
            << "abc" << "a" << QList<TextRange>{{-1, 2}, {0, 1}} << false << std::optional<TextRange>()
            << QList<Mark>{{{0, 1}, false}};
        // "e" + combining acute: a range ending between the two splits the character.
        QTest::newRow("range splitting a character is skipped")
            << QString::fromUtf8("xe\xcc\x81y") << "e" << QList<TextRange>{{1, 1}, {1, 2}} << false
            << std::optional<TextRange>() << QList<Mark>{{{1, 2}, false}};
        // The four-byte UTF-8 character becomes two UTF-16 units at 1 and 2, so "b" is at 3, and
        // {0, 2} would end between the two units.
        QTest::newRow("range splitting a surrogate pair is skipped")
            << QString::fromUtf8("a\xf0\x9f\x98\x80" "b") << "a" << QList<TextRange>{{0, 2}, {3, 1}} << false
            << std::optional<TextRange>() << QList<Mark>{{{3, 1}, false}};
    }

    void marksThatAreDrawn()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QList<TextRange>, ranges);
        QFETCH(bool, isCurrentMatch);
        QFETCH(std::optional<TextRange>, current);
        QFETCH(QList<Mark>, expected);
        HighlightedText view;
        view.setText(text);
        view.setMarks(query, ranges, isCurrentMatch, current);
        QCOMPARE(view.drawnMarks(), expected);
    }

    // The ranges are kept and checked again on each setText. {5, 1} falls outside "abc" (length
    // 3), fits in "abc abc" (length 7), and neither range fits in "a".
    void marksFollowTheText()
    {
        HighlightedText view;
        view.setText(QStringLiteral("abc"));
        view.setMarks(QStringLiteral("c"), {{2, 1}, {5, 1}}, false, std::nullopt);
        QCOMPARE(view.drawnMarks().size(), 1);
        view.setText(QStringLiteral("abc abc"));
        QCOMPARE(view.drawnMarks().size(), 2);
        view.setText(QStringLiteral("a"));
        QVERIFY(view.drawnMarks().isEmpty());
    }

    // The height for width 400 stays the same and the view is still laid out after setMarks, so
    // marks are painted over the existing layout. The pixel at position 6, inside "me" at 5..6, is
    // expected to change with each kind of mark.
    void marksAreDrawnOverTheTextWithoutNewLayout()
    {
        HighlightedText view;
        view.resize(400, 100);
        view.setText(QStringLiteral("find me here"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int height = view.heightForWidth(400);
        const QPoint inMatch = centreOf(view, 6);
        QVERIFY(inMatch.x() >= 0);
        const QColor before = pixelAt(view, inMatch);

        view.setMarks(QStringLiteral("me"), {{5, 2}}, true, TextRange{5, 2});
        QCOMPARE(view.heightForWidth(400), height);
        QVERIFY(view.isLaidOut(400));
        const QColor current = pixelAt(view, inMatch);
        QVERIFY(current != before);

        view.setMarks(QStringLiteral("me"), {{5, 2}}, false, std::nullopt);
        const QColor other = pixelAt(view, inMatch);
        QVERIFY(other != current);
        QVERIFY(other != before);
    }

    // Matches of "aa" sit at 0, 6, 12 and 18. Only 12 is current, so it takes
    // currentMarkBackground(false), and the others take the palette's Highlight colour. The "xx"
    // at 3, 9 and 15 must show neither colour.
    void everyMarkOfALineIsPaintedInItsColours()
    {
        HighlightedText view;
        view.resize(400, 100);
        const QString text = QStringLiteral("aa xx aa xx aa xx aa");
        view.setText(text);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<TextRange> ranges;
        // Searching again from at + 2 finds 0, 6, 12 and 18 without overlap.
        for (qsizetype at = text.indexOf(QStringLiteral("aa")); at >= 0; at = text.indexOf(QStringLiteral("aa"), at + 2))
            ranges.append({at, 2});
        view.setMarks(QStringLiteral("aa"), ranges, true, TextRange{12, 2});
        const QImage image = view.grab().toImage();
        const QColor other = view.palette().color(QPalette::Highlight);
        const QColor current = HighlightedText::currentMarkBackground(false);
        // Sampled on the line's top row, above the glyphs.
        const auto backgroundAt = [&](qsizetype position) {
            // The grabbed image is in device pixels, so the point in widget coordinates is scaled
            // by devicePixelRatioF.
            return image.pixelColor(QPoint(centreOf(view, position).x(), 1) * view.devicePixelRatioF());
        };
        for (const TextRange &range : std::as_const(ranges))
            QCOMPARE(backgroundAt(range.location), range.location == 12 ? current : other);
        for (qsizetype position : {3, 9, 15}) {
            QVERIFY(backgroundAt(position) != other);
            QVERIFY(backgroundAt(position) != current);
        }
    }
};

// The widgets are shown, so this needs the application object that QTEST_MAIN creates.
QTEST_MAIN(HighlightedTextTest)
#include "tst_HighlightedText.moc"
