#include "ui/message/markdown/MarkdownParseJob.h"

#include "ui/message/markdown/MarkdownParser.h"

#include <QSignalSpy>
#include <QTest>

using Doc = MarkdownDocument;

namespace {

constexpr int slow = 30000; // the sanitizer build parses slowly

// What a document draws: its blocks' fingerprints (kind, text, styles, code, cells, containers) and paths.
QStringList described(const Doc &doc)
{
    QStringList parts;
    for (const Doc::Block &block : doc.blocks) {
        QStringList path;
        for (int id : block.path)
            path << QString::number(id);
        parts << QStringLiteral("%1:%2").arg(block.fingerprint).arg(path.join(u','));
    }
    return parts;
}

struct BudgetScope {
    explicit BudgetScope(int ms) : previous(MarkdownParseJob::budgetMs()) { MarkdownParseJob::setBudgetMs(ms); }
    ~BudgetScope() { MarkdownParseJob::setBudgetMs(previous); }
    int previous;
};

// Runs one parse of text on job, after previous (parsed from previousText), and returns what it handed over.
MarkdownParseJob::DocumentPtr parsed(MarkdownParseJob &job, const QString &text,
                                     const MarkdownParseJob::DocumentPtr &previous = {},
                                     const QString &previousText = {})
{
    QSignalSpy finished(&job, &MarkdownParseJob::finished);
    job.start(text, previous, previousText);
    if (!job.isRunning() || !finished.wait(slow) || job.isRunning())
        return {};
    return finished.first().first().value<MarkdownParseJob::DocumentPtr>();
}

} // namespace

// A message text goes in, its blocks come out on the GUI thread, whether parsed whole or on from the
// document of the text before it.
class MarkdownParseJobTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blocksOfTheText_data()
    {
        QTest::addColumn<QString>("previousText");
        QTest::addColumn<QString>("text");
        const QString start = QStringLiteral("# Steps\n\nFirst **one**.\n\n```python\nprint(1)\n```\n\n- a\n- b\n\nLast para");
        QTest::newRow("first text") << QString() << start;
        QTest::newRow("grown at its end") << start << start + QStringLiteral("graph goes on\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
        QTest::newRow("grown into a new block") << start << start + QStringLiteral("\n\n> quoted\n> more");
        QTest::newRow("changed before its last block") << start << QString(start).replace(QStringLiteral("First"), QStringLiteral("Second"));
        QTest::newRow("shorter") << start << start.left(20);
        QTest::newRow("a link defined later changes earlier blocks")
            << QStringLiteral("See [x].\n\nMore") << QStringLiteral("See [x].\n\nMore\n\n[x]: https://example.com");
    }

    void blocksOfTheText()
    {
        QFETCH(QString, previousText);
        QFETCH(QString, text);
        MarkdownParseJob job;
        MarkdownParseJob::DocumentPtr previous;
        if (!previousText.isNull()) {
            previous = parsed(job, previousText);
            QVERIFY(previous);
        }
        const MarkdownParseJob::DocumentPtr doc = parsed(job, text, previous, previousText);
        QVERIFY(doc);
        QCOMPARE(job.text(), text);
        QCOMPARE(described(*doc), described(MarkdownParser::parse(text)));
    }

    void tableCellsCountEveryTable()
    {
        MarkdownParseJob job;
        const MarkdownParseJob::DocumentPtr doc = parsed(
            job, QStringLiteral("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n\ntext\n\n| x |\n|---|\n| y |\n| z |\n"));
        QVERIFY(doc);
        QCOMPARE(MarkdownParseJob::tableCells(*doc), 2 * 3 + 3 * 1);
    }

    // A parse that runs over its budget says so while it runs, and hands over no document when it ends.
    void aParseOverItsBudgetHandsNothingOver()
    {
        const BudgetScope noTime(0);
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += QStringLiteral("Line %1 with *some* **marks** and `code` [a](https://a.example/%1)\n\n").arg(i);
        MarkdownParseJob job;
        QSignalSpy over(&job, &MarkdownParseJob::overBudget);
        QSignalSpy finished(&job, &MarkdownParseJob::finished);
        job.start(text, {}, {});
        QVERIFY(finished.wait(slow));
        QCOMPARE(over.size(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().value<MarkdownParseJob::DocumentPtr>());
        QVERIFY(!job.isRunning());
    }

    // Abandoned, a parse in flight finishes on its own and nothing follows.
    void anAbandonedParseSaysNothing()
    {
        MarkdownParseJob job;
        QSignalSpy finished(&job, &MarkdownParseJob::finished);
        job.start(QStringLiteral("Some *text*"), {}, {});
        job.abandon();
        QTest::qWait(200);
        QCOMPARE(finished.size(), 0);
    }
};

QTEST_MAIN(MarkdownParseJobTest)
#include "tst_MarkdownParseJob.moc"
