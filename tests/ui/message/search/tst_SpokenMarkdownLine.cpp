/*
 * Tests SpokenMarkdownLine::around, which takes a Markdown text and an offset and returns the line
 * holding that offset as it reads once rendered. Long lines are cut to lineLimit around the match,
 * and offsets at or past the end fall on the last line.
 */
#include "ui/message/search/SpokenMarkdownLine.h"

#include <QTest>

// The line of a found match as a screen reader says it: the words the rendered text shows, not the
// Markdown written to make them.
class SpokenMarkdownLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row's offset is the first occurrence of found in text, so found is chosen to fall on
    // the line under test, such as "Second" on the list item or "Ann" on the table's body row.
    void theLineIsSaidAsRendered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // the match, whose line is said
        QTest::addColumn<QString>("said");

        // The link's address and title go, as does the list mark, and the first paragraph is not
        // part of the line.
        QTest::newRow("list item with emphasis and a link")
            << "First\n\n- Second item with *emphasis* and a [link](https://example.com/a/long/path \"title\")"
            << "Second" << "Second item with emphasis and a link";
        QTest::newRow("strong, strikethrough, code") << "Use **bold**, ~~gone~~ and `x * y` here" << "bold"
                                                     << "Use bold, gone and x * y here";
        // The heading marks go at both ends of the line.
        QTest::newRow("heading with closing signs") << "## A title ##\ntext" << "title" << "A title";
        QTest::newRow("quoted numbered task") << "> 1. [x] done _well_" << "done" << "done well";
        QTest::newRow("image and reference link") << "See ![a chart](c.png) and [the docs][1]" << "chart"
                                                  << "See a chart and the docs";
        QTest::newRow("escapes and entities") << "2 \\* 3 &amp; 4 &lt; 5" << "3" << "2 * 3 & 4 < 5";
        // Marks that cannot open emphasis stay as written: a lone "*" between spaces, underscores
        // inside a word, "*" between digits.
        QTest::newRow("marks that are text") << "a * b, snake_case_name, 3*4" << "snake" << "a * b, snake_case_name, 3*4";
        QTest::newRow("autolink keeps its address") << "Mail <me@example.com> or <https://x.org>" << "Mail"
                                                    << "Mail me@example.com or https://x.org";
        // The pipes and the delimiter row go; the body row's cells are said with a space between
        // them.
        QTest::newRow("table row") << "| Name | **Age** |\n|---|---|\n| Ann | 3 |" << "Ann" << "Ann 3";
        // Inside a fence Markdown marks stay, but the two spaces before "#" are said as one.
        QTest::newRow("line of a code block as written") << "Code:\n\n```python\nx = a * b  # [not](a link)\n```"
                                                         << "x =" << "x = a * b # [not](a link)";
        QTest::newRow("the fence says its language") << "```python\nprint()\n```" << "python" << "python";
        QTest::newRow("after the code block, Markdown again") << "```\n*a*\n```\n*b* done" << "done" << "b done";
        QTest::newRow("a tilde fence is not closed by backticks")
            << "~~~\n```\n*kept*\n~~~" << "kept" << "*kept*";
        // With no closing backtick the span stays text, backtick included.
        QTest::newRow("an unclosed code span is text") << "a `b c" << "b" << "a `b c";
    }
    void theLineIsSaidAsRendered()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        QFETCH(QString, said);
        // A found missing from text would give -1, so this guards the data row itself.
        const qsizetype location = text.indexOf(found);
        QVERIFY(location >= 0);
        QCOMPARE(SpokenMarkdownLine::around(text, location), said);
    }

    // A long line is cut around the match, counted in what is said: a link's address takes no room.
    void aLongLineIsCutAroundTheMatch()
    {
        // Sixty "word " before and after the match, behind a link with a 300-character address;
        // the address counts for nothing towards the limit and must not be said.
        const QString words = QStringLiteral("word ").repeated(60);
        const QString text = QStringLiteral("[start](https://example.com/") + QStringLiteral("x").repeated(300)
                             + QStringLiteral(") ") + words + QStringLiteral("**target** ") + words;
        const QString said = SpokenMarkdownLine::around(text, text.indexOf(QLatin1String("target")));
        QVERIFY(said.size() <= SpokenMarkdownLine::lineLimit);
        QVERIFY2(said.contains(QLatin1String("word target word")), qPrintable(said));
        QVERIFY(!said.contains(u'*'));
        QVERIFY(!said.contains(QLatin1String("example.com")));
        // Offsets at the ends give their line; past the end, the last line.
        QCOMPARE(SpokenMarkdownLine::around(QStringLiteral("# one\n*two*"), 0), QStringLiteral("one"));
        // "# one\n*two*" is 11 characters: offset 0 is on the heading, 11 is the end of the text
        // on "two", and 50 is past it.
        QCOMPARE(SpokenMarkdownLine::around(QStringLiteral("# one\n*two*"), 11), QStringLiteral("two"));
        QCOMPARE(SpokenMarkdownLine::around(QStringLiteral("# one\n*two*"), 50), QStringLiteral("two"));
        // An empty text gives an empty string, and so does a line of "---", which renders no
        // words.
        QCOMPARE(SpokenMarkdownLine::around(QString(), 0), QString());
        QCOMPARE(SpokenMarkdownLine::around(QStringLiteral("---"), 0), QString());
    }
};

QTEST_MAIN(SpokenMarkdownLineTest)
#include "tst_SpokenMarkdownLine.moc"
