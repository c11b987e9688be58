/*
 * Checks MarkdownParser::parse and parseFrom on small Markdown texts: the blocks that come out,
 * their inline styles, list numbers and task markers, quote and list containers, table alignments,
 * and raw HTML and images kept as text. The described helper turns a whole document into one
 * string of container fields and block fingerprints, paths and code. That lets a document
 * continued with parseFrom from a parse of every prefix be compared with a parse of the whole
 * text. Other cases check that deep nesting is cut at maxDrawnDepth and that a fingerprint changes
 * only where its block's content changed.
 */
#include "ui/message/markdown/MarkdownParser.h"

#include <QTest>

using Doc = MarkdownDocument;

namespace {
// What a document draws: its blocks (their fingerprints cover kind, text, styles, code, table cells and the
// containers around them) and its containers.
QString described(const Doc &doc)
{
    // Containers come first as c<kind>/<marker>/<number>/<widestNumber>/<tight>, then each block
    // as b<fingerprint>:<container ids on its path>:<code>, so two documents give the same string
    // only when all these agree in the same order.
    QStringList parts;
    for (const Doc::Container &c : doc.containers)
        parts << QStringLiteral("c%1/%2/%3/%4/%5").arg(int(c.kind)).arg(int(c.marker)).arg(c.number).arg(c.widestNumber).arg(c.tight);
    for (const Doc::Block &b : doc.blocks) {
        QStringList path;
        for (int id : b.path)
            path << QString::number(id);
        parts << QStringLiteral("b%1:%2:%3").arg(b.fingerprint).arg(path.join(u',')).arg(b.code);
    }
    return parts.join(u' ');
}

// Joins the run texts and drops styles and URLs; an empty list gives an empty string.
QString plainText(const Doc::Inlines &inlines)
{
    QString text;
    for (const auto &run : inlines)
        text += run.text;
    return text;
}
}

class MarkdownParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blocksAndInlines()
    {
        const Doc doc = MarkdownParser::parse(QStringLiteral(
            "## Title\n\nSome **bold** *it* ~~gone~~ `code` [link](https://a.example) https://b.example\n\n"
            "---\n\n```python\nprint(1)\n```\n"));
        // Four blocks: heading, paragraph, thematic break and code block; the blank lines between
        // them make no blocks.
        QCOMPARE(doc.blocks.size(), 4);
        QCOMPARE(doc.blocks[0].kind, Doc::Block::Kind::Heading);
        QCOMPARE(doc.blocks[0].headingLevel, 2);
        const Doc::Inlines &runs = doc.blocks[1].inlines;
        // Gives the style of the first run whose text equals the whole word, or -1 if no run does,
        // so a word split over two runs fails the comparison.
        auto styleOf = [&](const QString &text) {
            for (const auto &run : runs)
                if (run.text == text)
                    return int(run.style);
            return -1;
        };
        QCOMPARE(styleOf(QStringLiteral("bold")), int(Doc::Strong));
        QCOMPARE(styleOf(QStringLiteral("it")), int(Doc::Emphasis));
        QCOMPARE(styleOf(QStringLiteral("gone")), int(Doc::Strikethrough));
        QCOMPARE(styleOf(QStringLiteral("code")), int(Doc::Code));
        QCOMPARE(styleOf(QStringLiteral("link")), int(Doc::Link));
        QCOMPARE(runs.last().url, QStringLiteral("https://b.example")); // autolink
        QCOMPARE(doc.blocks[2].kind, Doc::Block::Kind::ThematicBreak);
        QCOMPARE(doc.blocks[3].kind, Doc::Block::Kind::CodeBlock);
        QCOMPARE(doc.blocks[3].language, QStringLiteral("python"));
        // The fence lines and the newline before the closing fence are not part of the code.
        QCOMPARE(doc.blocks[3].code, QStringLiteral("print(1)"));
    }

    void listsKeepNumbersAndTasks()
    {
        const Doc doc = MarkdownParser::parse(QStringLiteral(
            "3. three\n4. four\n   - [x] done\n   - [ ] open\n\n     ```\n     code in item\n     ```\n5. five\n"));
        // Six blocks: "three", "four", the two task items, the code block nested in item four, and
        // "five".
        QCOMPARE(doc.blocks.size(), 6);
        // markers.value(0) is the id of the container whose marker the block draws first; it gives
        // id 0 if the block has no marker.
        const auto &first = doc.containers[doc.blocks[0].markers.value(0)];
        QCOMPARE(first.marker, Doc::ListMarker::Ordered);
        QCOMPARE(first.number, 3);
        // widestNumber is the largest number in the list: of 3, 4 and 5 that is 5, though the
        // first item shows 3.
        QCOMPARE(first.widestNumber, 5);
        QCOMPARE(doc.containers[doc.blocks[2].markers.value(0)].marker, Doc::ListMarker::TaskDone);
        QCOMPARE(doc.containers[doc.blocks[3].markers.value(0)].marker, Doc::ListMarker::TaskOpen);
        QCOMPARE(doc.blocks[4].kind, Doc::Block::Kind::CodeBlock);
        QCOMPARE(doc.blocks[4].path.size(), 2); // item, item of the inner list
        QCOMPARE(doc.containers[doc.blocks[5].markers.value(0)].number, 5); // numbering goes on after the code
    }

    void quotesAndTables()
    {
        const Doc doc = MarkdownParser::parse(QStringLiteral(
            "> quoted\n> ```\n> x\n> ```\n\n| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n"));
        // Three blocks: the quoted paragraph, the code block inside the same quote, and the table.
        QCOMPARE(doc.blocks.size(), 3);
        QCOMPARE(doc.blocks[0].path.size(), 1);
        QCOMPARE(doc.containers[doc.blocks[0].path[0]].kind, Doc::Container::Kind::Quote);
        QCOMPARE(doc.blocks[1].kind, Doc::Block::Kind::CodeBlock);
        QCOMPARE(doc.blocks[1].path, doc.blocks[0].path);
        const Doc::Block &table = doc.blocks[2];
        QCOMPARE(table.kind, Doc::Block::Kind::Table);
        // ":--" gives Left, ":-:" gives Center and "--:" gives Right.
        QCOMPARE(table.alignments, (QList<Doc::Alignment>{Doc::Alignment::Left, Doc::Alignment::Center, Doc::Alignment::Right}));
        // The header counts as a row, so rows[1] is the first body row and [2] its third cell.
        QCOMPARE(table.rows.size(), 2);
        QCOMPARE(plainText(table.rows[1][2]), QStringLiteral("3"));
    }

    void htmlAndImagesStayText()
    {
        const Doc doc = MarkdownParser::parse(QStringLiteral(
            "<b>x</b> and <img src=file:///etc/passwd>\n\n![alt text](http://127.0.0.1:9/img.png)\n\n<div>\nblock\n</div>\n"));
        // Inline HTML is not interpreted; its tags stay in the run text as written.
        QCOMPARE(plainText(doc.blocks[0].inlines), QStringLiteral("<b>x</b> and <img src=file:///etc/passwd>"));
        // An image becomes one Link run whose text is the alt text and whose url is the image
        // source.
        QCOMPARE(doc.blocks[1].inlines.size(), 1);
        QCOMPARE(doc.blocks[1].inlines[0].text, QStringLiteral("alt text"));
        QCOMPARE(doc.blocks[1].inlines[0].url, QStringLiteral("http://127.0.0.1:9/img.png"));
        QVERIFY(doc.blocks[1].inlines[0].style & Doc::Link);
        // An HTML block stays one paragraph of text, its line breaks turned into U+2028 line
        // separators.
        QCOMPARE(plainText(doc.blocks[2].inlines), QStringLiteral("<div>\u2028block\u2028</div>"));
    }

    void linkTargetsAreDecoded()
    {
        // inlines[2] because inlines[1] is the space between the two links; the entity "&#58;" and
        // the backslash escape both decode to ':' in the url.
        const Doc doc = MarkdownParser::parse(QStringLiteral("[a](javascript&#58;alert(1)) [b](javascript\\:x)"));
        QCOMPARE(doc.blocks[0].inlines[0].url, QStringLiteral("javascript:alert(1)"));
        QCOMPARE(doc.blocks[0].inlines[2].url, QStringLiteral("javascript:x"));
    }

    void deepNestingIsClampedWithoutRecursion()
    {
        // A hundred thousand quote markers on one line give one block, its path cut to
        // maxDrawnDepth containers.
        const Doc quotes = MarkdownParser::parse(QString(QStringLiteral("> ")).repeated(100000) + QStringLiteral("deep"));
        QCOMPARE(quotes.blocks.size(), 1);
        QCOMPARE(quotes.blocks[0].path.size(), Doc::maxDrawnDepth);
        QString lists;
        // Each line is indented two spaces more than the one before, so each item nests in the
        // previous; all 2000 items still become blocks.
        for (int i = 0; i < 2000; ++i)
            lists += QString(i * 2, u' ') + QStringLiteral("- item\n");
        const Doc nested = MarkdownParser::parse(lists);
        QCOMPARE(nested.blocks.size(), 2000);
        for (const auto &block : nested.blocks)
            QVERIFY(block.path.size() <= Doc::maxDrawnDepth);
        // Fifty thousand openers closed by one run of fifty thousand asterisks; the test only asks
        // that parsing finishes and yields a block.
        const Doc emphasis = MarkdownParser::parse(QString(QStringLiteral("*a ")).repeated(50000) + QString(50000, u'*'));
        QVERIFY(!emphasis.blocks.isEmpty());
    }

    // A longer text parsed on from where the text before it could still change gives the document a whole
    // parse gives, wherever the text before it ended: in a paragraph that becomes a heading or a table, a
    // list or quote that goes on, an open fence, between a carriage return and its line feed.
    void aTextParsedOnFromTheTextBeforeItIsParsedAlike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs, then a setext heading") << QStringLiteral("one\n\ntwo words\n\nthree\n===\n\nfour");
        QTest::newRow("a table after its header line")
            << QStringLiteral("intro\n\n| a | b |\n|---|:-:|\n| 1 | **2** |\n| 3 | 4 |\n\nafter");
        QTest::newRow("lists that go on, loose and numbered")
            << QStringLiteral("- a\n- b\n\n  more of b\n- c\n\n3. x\n4. y\n   - nested\n\nend");
        QTest::newRow("a quote with lazy lines") << QStringLiteral("> quoted\nlazy\n> more\n\nout\n\n> again");
        QTest::newRow("fences, one left open") << QStringLiteral("text\n\n```cpp\nint a;\n\nint b;\n```\n\n~~~\nopen\n\nstill code");
        QTest::newRow("CR LF and lone CR lines") << QStringLiteral("one\r\n\r\n- a\r\n- b\r\rtwo\r\n\r\n# head\r\nend");
        QTest::newRow("a link reference defined last")
            << QStringLiteral("see [the docs][d] and [x]\n\nmore text\n\n[d]: https://example.com/docs\n[x]:\n  /y");
        QTest::newRow("a label over two lines") << QStringLiteral("[a\nb]\n\ntext\n\n[a\nb]: /target\n");
    }

    void aTextParsedOnFromTheTextBeforeItIsParsedAlike()
    {
        QFETCH(QString, text);
        const QString whole = described(MarkdownParser::parse(text));
        // Every prefix length from 0 (empty text) to the full size, so the split falls at each
        // character, including between '\r' and '\n'.
        for (qsizetype end = 0; end <= text.size(); ++end) {
            const Doc before = MarkdownParser::parse(text.left(end));
            QVERIFY2(described(MarkdownParser::parseFrom(before, text)) == whole,
                     qPrintable(QStringLiteral("parsed on from %1 of %2: %3").arg(end).arg(text.size()).arg(text.left(end))));
        }
    }

    void fingerprintsFollowContent()
    {
        // The first two blocks have the same text in both documents and keep their fingerprints;
        // only the third block's text differs.
        const Doc a = MarkdownParser::parse(QStringLiteral("one\n\ntwo\n\nthree"));
        const Doc b = MarkdownParser::parse(QStringLiteral("one\n\ntwo\n\nthree and more"));
        QCOMPARE(a.blocks[0].fingerprint, b.blocks[0].fingerprint);
        QCOMPARE(a.blocks[1].fingerprint, b.blocks[1].fingerprint);
        QVERIFY(a.blocks[2].fingerprint != b.blocks[2].fingerprint);
    }
};

QTEST_GUILESS_MAIN(MarkdownParserTest)
#include "tst_MarkdownParser.moc"
