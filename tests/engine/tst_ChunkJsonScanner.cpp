/*
 * Checks ChunkJsonScanner::scan, which pulls the first choice's content out of a streamed JSON
 * chunk, against a reference built on ChatJson and its QJsonDocument parsing. A table of
 * hand-written cases fixes the expected outcome (found, absent or invalid) and the content for
 * escapes, raw UTF-8, repeated keys, lenient number syntax, wrong types and malformed input. A
 * seeded random test then builds 20000 chunk-like texts from valid and broken pieces and requires
 * both readers to agree on every one.
 */
#include "engine/ChatJson.h"
#include "engine/ChunkJsonScanner.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
using Outcome = ChunkJsonScanner::Outcome;

// The same reading done with QJsonDocument.
ChunkJsonScanner::Result reference(const QByteArray &json)
{
    // Text that is not a JSON object gives a default Result, which this test expects to match the
    // scanner's invalid outcome.
    const std::optional<QJsonObject> object = ChatJson::object(json);
    if (!object)
        return {};
    // The reference's result has two layers. An empty outer layer means the chunk has the wrong
    // shape (invalid), and an empty inner layer means no content was given (absent).
    const ChatJson::Text text = ChatJson::firstChoiceContent(*object, QStringLiteral("delta"), false);
    if (!text)
        return {};
    if (!*text)
        return {Outcome::Absent, {}};
    return {Outcome::Found, **text};
}

// Pieces from which random chunk-like texts are put together: valid ones and broken ones.
const QList<QByteArray> values{
    "null", "true", "false", "0", "-1.5e+3", "12", "\"x\"", "\"\\u00e9\\n\\\"q\\\"\"", "\"caf\xC3\xA9\"",
    "[]", "{}", "[1,2]", "{\"a\":[{}]}", "\"\\ud83d\\ude00\"", "01", "1.", ".5", "-", "tru", "\"\\x\"", "\"tab\t\"", "\"\\u12\"", "1e", "-.5", ".", "1.e3",
    "\"a\x01\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xF0\x9F\x98\x80\"", "[1,]", "{\"a\"}", "{\"a\":1,}", "nul",
};
}

class ChunkJsonScannerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cases_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("content");
        const int found = int(Outcome::Found), absent = int(Outcome::Absent), invalid = int(Outcome::Invalid);
        QTest::newRow("typical") << QByteArray("{\"id\":\"c\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hi\"},\"finish_reason\":null}]}")
                                 << found << "Hi";
        QTest::newRow("escapes") << QByteArray("{\"choices\":[{\"delta\":{\"content\":\"a\\\"b\\\\c\\/\\n\\t\\u00e9\\ud83d\\ude00\"}}]}")
                                 << found << QStringLiteral("a\"b\\c/\n\té😀");
        QTest::newRow("raw UTF-8") << QByteArray("{\"choices\":[{\"delta\":{\"content\":\"caf\xC3\xA9\"}}]}") << found
                                   << QStringLiteral("café");
        QTest::newRow("white space") << QByteArray(" \r\n{ \"choices\" : [ { \"delta\" : { \"content\" : \"x\" } } ] }\n ")
                                     << found << "x";
        QTest::newRow("role only") << QByteArray("{\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}") << absent << "";
        QTest::newRow("null content") << QByteArray("{\"choices\":[{\"delta\":{\"content\":null}}]}") << absent << "";
        QTest::newRow("no choices") << QByteArray("{\"usage\":{\"total_tokens\":3}}") << absent << "";
        QTest::newRow("empty choices") << QByteArray("{\"choices\":[]}") << absent << "";
        // Only the first choice is read. Its delta has no content, so the result is absent even
        // though the second choice has content.
        QTest::newRow("second choice ignored")
            << QByteArray("{\"choices\":[{\"delta\":{}},{\"delta\":{\"content\":\"no\"}}]}") << absent << "";
        // For repeated keys the last one wins at both levels, so the earlier non-array "choices"
        // does not make the chunk invalid.
        QTest::newRow("repeated key: last wins")
            << QByteArray("{\"choices\":5,\"choices\":[{\"delta\":{\"content\":\"a\",\"content\":\"b\"}}]}") << found << "b";
        // Accepts what QJsonDocument accepts here: "1." and ".5" as numbers, an unknown escape
        // "\q" read as "q", and a raw control character kept as is.
        QTest::newRow("lenient like QJsonDocument")
            << QByteArray("{\"n\":[1.,.5],\"choices\":[{\"delta\":{\"content\":\"\\q\x01\"}}]}") << found
            << QStringLiteral("q\x01");
        // A value of the wrong type along the path is invalid, whereas a missing key is absent.
        QTest::newRow("content number") << QByteArray("{\"choices\":[{\"delta\":{\"content\":5}}]}") << invalid << "";
        QTest::newRow("choice null") << QByteArray("{\"choices\":[null]}") << invalid << "";
        QTest::newRow("delta string") << QByteArray("{\"choices\":[{\"delta\":\"x\"}]}") << invalid << "";
        QTest::newRow("array") << QByteArray("[1]") << invalid << "";
        QTest::newRow("truncated") << QByteArray("{\"choices\":[{\"delta\":{\"content\":\"x") << invalid << "";
        QTest::newRow("garbage after") << QByteArray("{\"choices\":[]} x") << invalid << "";
        // An error anywhere in the document, even after the content, makes the whole chunk
        // invalid.
        QTest::newRow("bad elsewhere")
            << QByteArray("{\"choices\":[{\"delta\":{\"content\":\"x\"}}],\"usage\":{\"n\":01}}") << invalid << "";
        QTest::newRow("deep nesting") << QByteArray(2000, '[') << invalid << "";
        QTest::newRow("empty") << QByteArray() << invalid << "";
    }

    void cases()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, outcome);
        QFETCH(QString, content);
        const ChunkJsonScanner::Result result = ChunkJsonScanner::scan(json, "delta");
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.content, content);
    }

    // Random texts made of valid and broken pieces read exactly as QJsonDocument reads them.
    void agreesWithQJsonDocument()
    {
        // The fixed seed makes every run generate the same 20000 texts.
        QRandomGenerator random(20240607);
        auto pick = [&] { return values.at(random.bounded(values.size())); };
        QMap<Outcome, int> seen;
        for (int i = 0; i < 20000; ++i) {
            // Each level is replaced by a random piece with chance 1/4, 1/6, 1/8 and 1/8
            // respectively. A second choice is appended one time in three, and the id is always a
            // random piece.
            const QByteArray content = random.bounded(4) == 0 ? pick() : "\"t" + QByteArray::number(i) + "\"";
            const QByteArray delta = random.bounded(6) == 0 ? pick() : "{\"content\":" + content + ",\"r\":" + pick() + "}";
            const QByteArray choice = random.bounded(8) == 0 ? pick() : "{\"delta\":" + delta + "}";
            const QByteArray choices = random.bounded(8) == 0 ? pick() : "[" + choice + (random.bounded(3) ? "" : "," + pick()) + "]";
            const QByteArray json = "{\"id\":" + pick() + ",\"choices\":" + choices + "}";
            const ChunkJsonScanner::Result expected = reference(json);
            const ChunkJsonScanner::Result actual = ChunkJsonScanner::scan(json, "delta");
            ++seen[expected.outcome];
            if (actual.outcome != expected.outcome || actual.content != expected.content)
                QFAIL(qPrintable(QStringLiteral("differs for %1").arg(QString::fromLatin1(json.toPercentEncoding(" {}[]\":,")))));
        }
        // Every outcome must occur more than 200 times, which shows the generator reaches all
        // three.
        for (const Outcome outcome : {Outcome::Found, Outcome::Absent, Outcome::Invalid})
            QVERIFY(seen.value(outcome) > 200);
    }
};

QTEST_GUILESS_MAIN(ChunkJsonScannerTest)
#include "tst_ChunkJsonScanner.moc"
