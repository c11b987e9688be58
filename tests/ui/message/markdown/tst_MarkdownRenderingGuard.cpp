/*
 * Checks MarkdownRenderingGuard::analyze, which gives no reason when a text is accepted as
 * Markdown and a fallback reason otherwise, and the MarkdownLineScans it rests on: fence openings
 * and closings, inline marker runs and table cell counts. The data cases pin the limits on list
 * depth, lines per block, marker runs, byte size and table cells, and show a deep list winning
 * over excessive content. Further tests check that results are cached and evicted in insertion
 * order, that a recorded parse timeout changes a text's result, that a text growing in chunks is
 * judged at each step as a whole scan judges it, and that bytes are counted as toUtf8 writes them.
 */
#include "ui/message/markdown/MarkdownRenderingGuard.h"

#include "ui/message/markdown/MarkdownLineScans.h"

#include <QSet>
#include <QTest>

#include <optional>

using Reason = std::optional<MarkdownRenderingFallbackReason>;
// Registers the optional reason so QTest can hold it in a data column and QFETCH can read it.
Q_DECLARE_METATYPE(Reason)

namespace {
// No reason: the text is rendered as Markdown.
const Reason safe = std::nullopt;
const Reason deep = MarkdownRenderingFallbackReason::DeeplyNestedList;
const Reason large = MarkdownRenderingFallbackReason::ExcessiveInlineContent;

// With "\n" the numbered lines form one paragraph; with "\n\n" each line is a block of its own.
QString repeatedLines(int count, const QString &separator)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("plain line %1").arg(i);
    return lines.join(separator);
}

// A table of `columns` columns whose rows are `row` repeated `rows` times.
QString table(int columns, int rows, const QString &row)
{
    // For example table(2, 1, "|a|b|c|d|\n") gives "|h|h|\n|-|-|\n|a|b|c|d|\n": header, delimiter,
    // then the body rows.
    return u'|' + QStringLiteral("h|").repeated(columns) + QStringLiteral("\n|") + QStringLiteral("-|").repeated(columns)
           + u'\n' + row.repeated(rows);
}

// Neighbouring characters always differ, so each character is a marker run of its own: runs
// characters give runs runs.
QString alternatingMarkers(int runs)
{
    QString s;
    for (int i = 0; i < runs; ++i)
        s += (i % 2) ? u'_' : u'*';
    return s;
}
}

class MarkdownRenderingGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void analyze_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Reason>("expected");
        QTest::newRow("empty") << QString() << safe;
        // Ten leading spaces before a dash are judged too deep on their own; nine are not.
        QTest::newRow("dash after 10 spaces") << QStringLiteral("          - deep") << deep;
        QTest::newRow("dash after 9 spaces") << QStringLiteral("         - depth five") << safe;
        QTest::newRow("staircase of four") << QStringLiteral("- a\n  - b\n    - c\n      - d") << deep;
        QTest::newRow("staircase with blank lines") << QStringLiteral("- a\n\n  - b\n\n    - c\n\n      - d") << deep;
        // A line of plain text at column 0 breaks the staircase, while the blank lines of the case
        // above do not.
        QTest::newRow("paragraph breaks staircase") << QStringLiteral("- a\n  - b\n    - c\ntext\n      - d") << safe;
        QTest::newRow("same depth restarts") << QStringLiteral("- a\n- b\n  - c\n    - d\n      - e") << safe;
        QTest::newRow("restart then deeper") << QStringLiteral("- a\n- b\n  - c\n    - d\n      - e\n        - f") << deep;
        QTest::newRow("ordered items count") << QStringLiteral("1. a\n  2. b\n    3. c\n      4. d") << deep;
        // Arabic-Indic digits count as ordered list numbers; a ')' after the number is not taken
        // as a list marker by the scan.
        QTest::newRow("unicode digits count") << QStringLiteral("١. a\n  ٢. b\n    ٣. c\n      ٤. d") << deep;
        QTest::newRow("parenthesis is no list") << QStringLiteral("1) a\n  2) b\n    3) c\n      4) d") << safe;
        QTest::newRow("dash without space is no list") << QStringLiteral("-a\n  -b\n    -c\n      -d") << safe;
        // Tabs do not add depth, so even six tabs before a dash are accepted.
        QTest::newRow("tabs never deepen") << QStringLiteral("- a\n\t- b\n\t\t- c\n\t\t\t- d\n\t\t\t\t\t\t- e") << safe;
        QTest::newRow("200 plain lines") << repeatedLines(200, QStringLiteral("\n")) << safe;
        // The limit on one block is 200 lines: 201 lines in one paragraph are too many, while 201
        // lines each set apart by a blank line are not.
        QTest::newRow("201 plain lines") << repeatedLines(201, QStringLiteral("\n")) << large;
        QTest::newRow("201 lines between blanks") << repeatedLines(201, QStringLiteral("\n\n")) << safe;
        // 400 marker runs in one block trip the inline limit; 399 do not.
        QTest::newRow("400 marker runs") << alternatingMarkers(400) << large;
        QTest::newRow("399 marker runs") << alternatingMarkers(399) << safe;
        // Lines inside a closed fence are not counted, so 300 lines of code add nothing.
        QTest::newRow("fenced lines add nothing")
            << QStringLiteral("```\n") + repeatedLines(300, QStringLiteral("\n")) + QStringLiteral("\n```") << safe;
        // A fence of four backticks is not closed by three, so it stays open to the end and hides
        // all 300 lines.
        QTest::newRow("four backticks not closed by three")
            << QStringLiteral("````\na\n```\n") + repeatedLines(300, QStringLiteral("\n")) << safe;
        // Four spaces of indent make the backticks plain text, so the 201 lines after them count
        // as one block.
        QTest::newRow("indented fence is no fence")
            << QStringLiteral("    ```\n") + repeatedLines(201, QStringLiteral("\n")) << large;
        // Six hundred escaped characters, none of them a marker run.
        QTest::newRow("escaped markers add no runs") << QString(QStringLiteral("\\*\\_")).repeated(300) << safe;
        // The line scans treat these 300 lines as separate blocks, so no block exceeds the line
        // limit.
        QTest::newRow("CRLF lines are separate blocks") << repeatedLines(300, QStringLiteral("\r\n")) << safe;
        // Both a too-deep list and a 201-line paragraph; analyze reports DeeplyNestedList.
        QTest::newRow("both tests fail: deep wins")
            << QStringLiteral("          - x\n") + repeatedLines(201, QStringLiteral("\n")) << deep;
        // 256 × 1024 = 262,144 ASCII characters, one UTF-8 byte each, are the most accepted; one
        // more character is too large.
        QTest::newRow("over 256 KB") << QString(256 * 1024 + 1, u'a') << large;
        QTest::newRow("exactly 256 KB") << QString(256 * 1024, u'a') << safe;
        // 638 bytes, 12,000 padded cells.
        QTest::newRow("64 columns, 190 one-character rows") << table(64, 190, QStringLiteral("|x|\n")) << large;
        // 10 + 10 + 55 × 10 = 570 padded cells are under the limit, while 64 + 64 + 190 × 64 =
        // 12,288 are over it.
        QTest::newRow("10 columns, 55 rows") << table(10, 55, QStringLiteral("|a|b|\n")) << safe;
        // The line tests see blank lines between these rows; the parser sees one table.
        QTest::newRow("rows split by CR and VT") << table(64, 100, QStringLiteral("|x\r\v")) << large;
        // A header and a delimiter of 60,000 columns give 120,000 cells in 240,002 characters, so
        // the cell count trips before the size limit does.
        QTest::newRow("one row of 60,000 columns") << table(60000, 0, QString()) << large;
    }

    void analyze()
    {
        QFETCH(QString, text);
        QFETCH(Reason, expected);
        QCOMPARE(MarkdownRenderingGuard::analyze(text), expected);
        // The second call is answered from the cache and must agree with the first.
        QCOMPARE(MarkdownRenderingGuard::analyze(text), expected); // from the cache
    }

    void fences_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("length");
        QTest::newRow("three backticks") << QStringLiteral("```python") << 3;
        QTest::newRow("tildes after 3 spaces") << QStringLiteral("   ~~~~") << 4;
        QTest::newRow("4 spaces") << QStringLiteral("    ```") << 0;
        QTest::newRow("two backticks") << QStringLiteral("``") << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("mixed run") << QStringLiteral("``~") << 0;
    }

    void fences()
    {
        QFETCH(QString, line);
        QFETCH(int, length);
        const auto fence = MarkdownLineScans::openingFence(line);
        // A missing fence reads as length 0: indented four spaces, shorter than three, empty, or a
        // run that mixes characters.
        QCOMPARE(fence ? fence->second : 0, length);
    }

    void closingFence()
    {
        // A closing run must use the opening character, be at least as long as the opening run,
        // sit at most three spaces in, and be followed only by whitespace, U+3000 included.
        QVERIFY(MarkdownLineScans::isClosingFence(u"````  ", u'`', 3));
        QVERIFY(MarkdownLineScans::isClosingFence(u"   ```\u3000", u'`', 3));
        QVERIFY(!MarkdownLineScans::isClosingFence(u"```", u'`', 4));
        QVERIFY(!MarkdownLineScans::isClosingFence(u"``` x", u'`', 3));
        QVERIFY(!MarkdownLineScans::isClosingFence(u"    ```", u'`', 3));
        QVERIFY(!MarkdownLineScans::isClosingFence(u"~~~", u'`', 3));
    }

    void markerRuns_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("runs");
        QTest::newRow("none") << QStringLiteral("plain text") << 0;
        // Each "**" is one run, so "**bold**" has two; brackets count as markers, and an escaped
        // character breaks a run without hiding the markers around it.
        QTest::newRow("doubled asterisk is one run") << QStringLiteral("**bold**") << 2;
        QTest::newRow("asterisk then underscore") << QStringLiteral("*_") << 2;
        QTest::newRow("bracketed word") << QStringLiteral("[word]") << 2;
        QTest::newRow("escaped") << QStringLiteral("\\*a\\_") << 0;
        QTest::newRow("escape resets the run") << QStringLiteral("*\\x*") << 2;
        // An asterisk followed by a combining mark is not counted as a marker.
        QTest::newRow("combining mark makes no marker") << QStringLiteral("*\u0301") << 0;
    }

    void markerRuns()
    {
        QFETCH(QString, line);
        QFETCH(int, runs);
        QCOMPARE(MarkdownLineScans::inlineMarkerRunCount(line), runs);
    }

    void cacheEvictsInInsertionOrder()
    {
        const QString first = QStringLiteral("eviction first");
        const QString second = QStringLiteral("eviction second");
        MarkdownRenderingGuard::analyze(first);
        MarkdownRenderingGuard::analyze(second);
        // first, second and maxCacheEntries - 2 fillers fill the cache exactly; looking first up
        // again does not renew its place.
        for (int i = 0; i < MarkdownRenderingGuard::maxCacheEntries - 2; ++i) {
            MarkdownRenderingGuard::analyze(QStringLiteral("filler %1").arg(i));
            MarkdownRenderingGuard::analyze(first); // a hit does not move the key
        }
        QVERIFY(MarkdownRenderingGuard::isCached(first));
        // One more entry evicts the oldest insertion, which is first, though it was read most
        // recently; second stays.
        MarkdownRenderingGuard::analyze(QStringLiteral("one more"));
        QVERIFY(!MarkdownRenderingGuard::isCached(first));
        QVERIFY(MarkdownRenderingGuard::isCached(second));
        // An evicted text is analysed again and put back in the cache.
        QCOMPARE(MarkdownRenderingGuard::analyze(first), safe);
        QVERIFY(MarkdownRenderingGuard::isCached(first));
    }

    void parseTimeoutIsRemembered()
    {
        const QString text = QStringLiteral("[a](b) *hostile* text");
        QCOMPARE(MarkdownRenderingGuard::analyze(text), safe);
        QVERIFY(!MarkdownRenderingGuard::parseTimedOut(text));
        // The recorded timeout holds for this exact text only: analyze then gives
        // ExcessiveInlineContent for it, while the text with '!' appended still gets no reason.
        MarkdownRenderingGuard::recordParseTimeout(text);
        QVERIFY(MarkdownRenderingGuard::parseTimedOut(text));
        QCOMPARE(MarkdownRenderingGuard::analyze(text), large);
        QCOMPARE(MarkdownRenderingGuard::analyze(text + u'!'), safe);
    }

    void tableCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cells");
        QTest::newRow("no table") << QStringLiteral("a | b\nplain") << 0;
        // The delimiter row counts as cells too: 2 + 2 + 2 × 2 = 8.
        QTest::newRow("header, delimiter, two rows") << QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |") << 8;
        // Short rows are padded to the header width (5 + 5 + 3 × 5 = 25), while long rows count
        // all their cells (2 + 2 + 4 = 8).
        QTest::newRow("missing cells are padded") << table(5, 3, QStringLiteral("|x|\n")) << 5 + 5 + 3 * 5;
        QTest::newRow("extra cells count too") << table(2, 1, QStringLiteral("|a|b|c|d|\n")) << 2 + 2 + 4;
        QTest::newRow("without outer pipes") << QStringLiteral("a | b\n--|--\n1 | 2") << 6;
        // The escaped pipe does not split a cell, so the last row still has two cells: 2 + 2 + 2 =
        // 6.
        QTest::newRow("escaped pipe is text") << QStringLiteral("|a|b|\n|-|-|\n|x \\| y|z|") << 6;
        // The blank line ends the table, so "after" and "more" add nothing: 3 + 3 + 2 × 3 = 12.
        QTest::newRow("blank line ends the table") << table(3, 2, QStringLiteral("|x|\n")) + QStringLiteral("\n\nafter\nmore") << 12;
        // A header of three cells over a delimiter of two makes no table at all.
        QTest::newRow("header must match the delimiter") << QStringLiteral("|a|b|c|\n|-|-|\n|x|\n|y|") << 0;
        QTest::newRow("setext heading is no table") << QStringLiteral("Title\n---\ntext") << 0;
        QTest::newRow("CR ends rows") << table(4, 3, QStringLiteral("|x\r")) << 4 + 4 + 3 * 4;
        QTest::newRow("CRLF ends rows once") << table(4, 3, QStringLiteral("|x\r\n")) << 4 + 4 + 3 * 4;
        // A vertical tab does not end a line, so "|x\v|y" is one row.
        QTest::newRow("VT is no line end") << table(4, 3, QStringLiteral("|x\v|y\n")) << 4 + 4 + 3 * 4;
        // "|x\r\v\r" makes two rows, "|x" and a row holding only the vertical tab, so three of
        // them give 4 + 4 + 6 × 4 = 32.
        QTest::newRow("a VT line is no blank line") << table(4, 3, QStringLiteral("|x\r\v\r")) << 4 + 4 + 6 * 4;
        QTest::newRow("in a quote") << QStringLiteral("> |a|b|\n> |-|-|\n> |1|2|") << 6;
        QTest::newRow("in a fence") << QStringLiteral("```\n") + table(4, 3, QStringLiteral("|x|\n")) + QStringLiteral("```") << 0;
    }

    void tableCells()
    {
        QFETCH(QString, text);
        QFETCH(int, cells);
        QCOMPARE(MarkdownLineScans::tableCellCount(text), qint64(cells));
    }

    // An answer streams in a few characters at a time, and each longer text is read on from where the
    // last one ended: every step must give what a whole reading of that text gives, wherever a chunk ends
    // (inside a line, between a carriage return and its line feed, inside a fence or a table).
    void aStreamedTextIsJudgedAsAWholeOneAtEveryStep_data()
    {
        QTest::addColumn<QString>("text");
        // The first list is three levels deep and accepted; after the paragraph, the second list
        // reaches five levels at its end.
        const QString nested = QStringLiteral("- a\n  - b\n    - c\n\ntext\n- a\n  - b\n    - c\n      - d\n        - e\n");
        QTest::newRow("a list nests too deeply at the end") << nested;
        QTest::newRow("markers inside a fence, then outside")
            << QStringLiteral("```cpp\n") + alternatingMarkers(300) + QStringLiteral("\n```\nplain\n")
                   + (alternatingMarkers(60) + u'\n').repeated(4) + QStringLiteral("\n\n")
                   + (alternatingMarkers(60) + u'\n').repeated(7);
        QTest::newRow("a table grows past its cells")
            << QStringLiteral("intro\n\n") + table(10, 60, QStringLiteral("|1|2|3|4|5|6|7|8|9|0|\n")) + QStringLiteral("\nafter\n");
        QTest::newRow("a table, its rows ended by CRLF, CR and VT")
            << QStringLiteral("a\r\n\r\n") + table(8, 40, QStringLiteral("|x|y\r\n|z\r|w\v|v\n")) + QStringLiteral("\r\n\r\nend");
        QTest::newRow("a fence hides a table until it closes")
            << QStringLiteral("~~~\n") + table(12, 30, QStringLiteral("|x|\n")) + QStringLiteral("~~~\n\n")
                   + table(12, 50, QStringLiteral("|x|\n"));
        QTest::newRow("a deep list after too many markers")
            << (alternatingMarkers(80) + u'\n').repeated(6) + QStringLiteral("\n") + nested;
        // The list staircase is separated by U+2028, U+2029, a form feed and U+0085 instead of
        // line feeds.
        QTest::newRow("other line separators") << QStringLiteral("- a\u2028  - b\u2029    - c\x0c      - d\x85        - e\n");
        // No line feed at all: the rows end in carriage returns with vertical tabs or form feeds, or in
        // carriage returns alone, and the text is still read on from where the one before it ended.
        const QString header = u'|' + QStringLiteral("h|").repeated(8) + u'\r' + u'|' + QStringLiteral("-|").repeated(8) + u'\r';
        QTest::newRow("a table without line feeds, rows ended by CR and VT") << header + QStringLiteral("|x\r\v").repeated(90);
        QTest::newRow("a table without line feeds, rows ended by CR and FF") << header + QStringLiteral("|x\r\f").repeated(90);
        QTest::newRow("a table without line feeds, rows ended by lone CRs") << header + QStringLiteral("|x|y\r").repeated(90);
        QTest::newRow("a table without line feeds, rows ended by VT and CR") << header + QStringLiteral("\v|\r").repeated(90);
        // Marker runs split by vertical tabs, then a form feed and a four-level list whose items
        // end in vertical tabs.
        QTest::newRow("markers between vertical tabs, then a deep list")
            << (alternatingMarkers(90) + u'\v').repeated(5) + QStringLiteral("\f- a\v  - b\v    - c\v      - d\v");
    }

    void aStreamedTextIsJudgedAsAWholeOneAtEveryStep()
    {
        QFETCH(QString, text);
        // Checks in the same order analyze uses, so a deep list wins over too many markers and
        // both win over table cells.
        const auto whole = [](QStringView t) -> Reason {
            if (MarkdownLineScans::hasDeeplyNestedList(t))
                return deep;
            if (MarkdownLineScans::hasExcessiveInlineContent(t))
                return large;
            if (MarkdownLineScans::tableCellCount(t, MarkdownRenderingGuard::maxTableCells)
                > MarkdownRenderingGuard::maxTableCells)
                return large;
            return safe;
        };
        QSet<int> seen;
        qsizetype end = 0;
        for (int step = 0; end < text.size(); ++step) {
            // Chunks grow by 1, 2, … 7 characters and then start again at 1, clamped to the end of
            // the text.
            end = std::min(text.size(), end + 1 + step % 7);
            const QString shown = text.left(end);
            const Reason expected = whole(shown);
            QCOMPARE(MarkdownRenderingGuard::analyze(shown), expected);
            // Records -1 for no reason, so the check below can see whether the judgement changed
            // along the way.
            seen.insert(expected ? int(*expected) : -1);
        }
        // Another answer in between, and the same one again from its start: nothing carries over.
        const QString other = QStringLiteral("other\n") + text.mid(text.size() / 2);
        QCOMPARE(MarkdownRenderingGuard::analyze(other), whole(other));
        const QString again = text.left(text.size() / 3) + QStringLiteral("\nchanged\n") + text.mid(text.size() / 3);
        QCOMPARE(MarkdownRenderingGuard::analyze(again), whole(again));
        // Each text turns from one judgement to another on the way, or the case shows nothing.
        if (QByteArray(QTest::currentDataTag()) != "other line separators")
            QVERIFY2(seen.size() > 1, "the text never changed its judgement");
    }

    // The size limit counts UTF-8 bytes as Qt writes them: a lone surrogate is one byte ("?").
    void sizeLimitCountsBytesAsQtWritesThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unparseable");
        const qint64 limit = MarkdownRenderingGuard::maxMarkdownBytes;
        // A lone surrogate is written as one byte, so limit of them fit exactly and one more
        // exceeds it.
        QTest::newRow("lone surrogates at the limit") << QString(limit, QChar(0xD800)) << false;
        QTest::newRow("lone surrogates past the limit") << QString(limit + 1, QChar(0xDC00)) << true;
        // Three bytes each: (limit / 3) × 3 is at most limit, while (limit / 3 + 1) × 3 is over
        // it.
        QTest::newRow("three-byte characters at the limit") << QString(limit / 3, QChar(0x20AC)) << false;
        QTest::newRow("three-byte characters past the limit") << QString(limit / 3 + 1, QChar(0x20AC)) << true;
    }
    void sizeLimitCountsBytesAsQtWritesThem()
    {
        QFETCH(QString, text);
        QFETCH(bool, unparseable);
        QCOMPARE(MarkdownRenderingGuard::analyze(text).has_value(), unparseable);
        // The cache key carries the same byte count toUtf8 gives for the text.
        QCOMPARE(MarkdownRenderingGuard::keyFor(text).utf8Count, text.toUtf8().size());
    }
};

QTEST_GUILESS_MAIN(MarkdownRenderingGuardTest)
#include "tst_MarkdownRenderingGuard.moc"
