#include "ui/message/markdown/MarkdownRenderingGuard.h"

#include <QTest>

#include <optional>

using Reason = std::optional<MarkdownRenderingFallbackReason>;
Q_DECLARE_METATYPE(Reason)

namespace {
const Reason safe = std::nullopt;
const Reason deep = MarkdownRenderingFallbackReason::DeeplyNestedList;
const Reason large = MarkdownRenderingFallbackReason::ExcessiveInlineContent;

QString repeatedLines(int count, const QString &separator)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("plain line %1").arg(i);
    return lines.join(separator);
}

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
        QTest::newRow("dash after 10 spaces") << QStringLiteral("          - deep") << deep;
        QTest::newRow("dash after 9 spaces") << QStringLiteral("         - depth five") << safe;
        QTest::newRow("staircase of four") << QStringLiteral("- a\n  - b\n    - c\n      - d") << deep;
        QTest::newRow("staircase with blank lines") << QStringLiteral("- a\n\n  - b\n\n    - c\n\n      - d") << deep;
        QTest::newRow("paragraph breaks staircase") << QStringLiteral("- a\n  - b\n    - c\ntext\n      - d") << safe;
        QTest::newRow("same depth restarts") << QStringLiteral("- a\n- b\n  - c\n    - d\n      - e") << safe;
        QTest::newRow("restart then deeper") << QStringLiteral("- a\n- b\n  - c\n    - d\n      - e\n        - f") << deep;
        QTest::newRow("ordered items count") << QStringLiteral("1. a\n  2. b\n    3. c\n      4. d") << deep;
        QTest::newRow("unicode digits count") << QStringLiteral("١. a\n  ٢. b\n    ٣. c\n      ٤. d") << deep;
        QTest::newRow("parenthesis is no list") << QStringLiteral("1) a\n  2) b\n    3) c\n      4) d") << safe;
        QTest::newRow("dash without space is no list") << QStringLiteral("-a\n  -b\n    -c\n      -d") << safe;
        QTest::newRow("tabs never deepen") << QStringLiteral("- a\n\t- b\n\t\t- c\n\t\t\t- d\n\t\t\t\t\t\t- e") << safe;
        QTest::newRow("200 plain lines") << repeatedLines(200, QStringLiteral("\n")) << safe;
        QTest::newRow("201 plain lines") << repeatedLines(201, QStringLiteral("\n")) << large;
        QTest::newRow("201 lines between blanks") << repeatedLines(201, QStringLiteral("\n\n")) << safe;
        QTest::newRow("400 marker runs") << alternatingMarkers(400) << large;
        QTest::newRow("399 marker runs") << alternatingMarkers(399) << safe;
        QTest::newRow("fenced lines add nothing")
            << QStringLiteral("```\n") + repeatedLines(300, QStringLiteral("\n")) + QStringLiteral("\n```") << safe;
        QTest::newRow("four backticks not closed by three")
            << QStringLiteral("````\na\n```\n") + repeatedLines(300, QStringLiteral("\n")) << safe;
        QTest::newRow("indented fence is no fence")
            << QStringLiteral("    ```\n") + repeatedLines(201, QStringLiteral("\n")) << large;
        QTest::newRow("escaped markers add no runs") << QString(QStringLiteral("\\*\\_")).repeated(300) << safe;
        QTest::newRow("CRLF lines are separate blocks") << repeatedLines(300, QStringLiteral("\r\n")) << safe;
        QTest::newRow("both tests fail: deep wins")
            << QStringLiteral("          - x\n") + repeatedLines(201, QStringLiteral("\n")) << deep;
        QTest::newRow("over 256 KB") << QString(256 * 1024 + 1, u'a') << large;
        QTest::newRow("exactly 256 KB") << QString(256 * 1024, u'a') << safe;
    }

    void analyze()
    {
        QFETCH(QString, text);
        QFETCH(Reason, expected);
        QCOMPARE(MarkdownRenderingGuard::analyze(text), expected);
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
        const auto fence = MarkdownRenderingGuard::openingFence(line);
        QCOMPARE(fence ? fence->second : 0, length);
    }

    void closingFence()
    {
        QVERIFY(MarkdownRenderingGuard::isClosingFence(u"````  ", u'`', 3));
        QVERIFY(MarkdownRenderingGuard::isClosingFence(u"   ```\u3000", u'`', 3));
        QVERIFY(!MarkdownRenderingGuard::isClosingFence(u"```", u'`', 4));
        QVERIFY(!MarkdownRenderingGuard::isClosingFence(u"``` x", u'`', 3));
        QVERIFY(!MarkdownRenderingGuard::isClosingFence(u"    ```", u'`', 3));
        QVERIFY(!MarkdownRenderingGuard::isClosingFence(u"~~~", u'`', 3));
    }

    void markerRuns_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("runs");
        QTest::newRow("none") << QStringLiteral("plain text") << 0;
        QTest::newRow("doubled asterisk is one run") << QStringLiteral("**bold**") << 2;
        QTest::newRow("asterisk then underscore") << QStringLiteral("*_") << 2;
        QTest::newRow("bracketed word") << QStringLiteral("[word]") << 2;
        QTest::newRow("escaped") << QStringLiteral("\\*a\\_") << 0;
        QTest::newRow("escape resets the run") << QStringLiteral("*\\x*") << 2;
        QTest::newRow("combining mark makes no marker") << QStringLiteral("*\u0301") << 0;
    }

    void markerRuns()
    {
        QFETCH(QString, line);
        QFETCH(int, runs);
        QCOMPARE(MarkdownRenderingGuard::inlineMarkerRunCount(line), runs);
    }

    void cacheEvictsInInsertionOrder()
    {
        const QString first = QStringLiteral("eviction first");
        const QString second = QStringLiteral("eviction second");
        MarkdownRenderingGuard::analyze(first);
        MarkdownRenderingGuard::analyze(second);
        for (int i = 0; i < MarkdownRenderingGuard::maxCacheEntries - 2; ++i) {
            MarkdownRenderingGuard::analyze(QStringLiteral("filler %1").arg(i));
            MarkdownRenderingGuard::analyze(first); // a hit does not move the key
        }
        QVERIFY(MarkdownRenderingGuard::isCached(first));
        MarkdownRenderingGuard::analyze(QStringLiteral("one more"));
        QVERIFY(!MarkdownRenderingGuard::isCached(first));
        QVERIFY(MarkdownRenderingGuard::isCached(second));
        QCOMPARE(MarkdownRenderingGuard::analyze(first), safe);
        QVERIFY(MarkdownRenderingGuard::isCached(first));
    }

    void parseTimeoutIsRemembered()
    {
        const QString text = QStringLiteral("[a](b) *hostile* text");
        QCOMPARE(MarkdownRenderingGuard::analyze(text), safe);
        QVERIFY(!MarkdownRenderingGuard::isUnparseable(text));
        MarkdownRenderingGuard::recordParseTimeout(text);
        QVERIFY(MarkdownRenderingGuard::isUnparseable(text));
        QCOMPARE(MarkdownRenderingGuard::analyze(text), large);
        QCOMPARE(MarkdownRenderingGuard::analyze(text + u'!'), safe);
    }

    void utf8Length()
    {
        const QString text = QStringLiteral("aé€😀") + QChar(0xD800); // a lone surrogate counts as U+FFFD
        QCOMPARE(MarkdownRenderingGuard::utf8Length(text), qint64(1 + 2 + 3 + 4 + 3));
    }
};

QTEST_GUILESS_MAIN(MarkdownRenderingGuardTest)
#include "tst_MarkdownRenderingGuard.moc"
