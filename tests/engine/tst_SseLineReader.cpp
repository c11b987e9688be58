/*
 * Tests a reader that splits a byte stream into lines as pieces of it arrive. Each piece is passed
 * to append, every complete line is pulled with nextLine, and whatever is still unfinished is
 * taken with takeRemainder at the end. The rows cover LF and CRLF endings, pieces that split a
 * line, a CR LF pair or a UTF-8 character, and a last line with no ending.
 */
#include "engine/SseLineReader.h"

#include <QTest>

class SseLineReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the pieces fed in order, the lines expected from them, and the partial line
    // expected from takeRemainder.
    void lines_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("remainder");

        QTest::newRow("LF") << QList<QByteArray>{"a\nb\n\nc\n"} << QList<QByteArray>{"a", "b", "", "c"} << QByteArray();
        QTest::newRow("CRLF") << QList<QByteArray>{"a\r\nb\r\n\r\n"} << QList<QByteArray>{"a", "b", ""}
                              << QByteArray();
        QTest::newRow("split mid-line") << QList<QByteArray>{"da", "ta: x", "\nda", "ta: y\n"}
                                        << QList<QByteArray>{"data: x", "data: y"} << QByteArray();
        QTest::newRow("CR and LF in different reads")
            << QList<QByteArray>{"data: x\r", "\ndata: y\r", "\n"} << QList<QByteArray>{"data: x", "data: y"}
            << QByteArray();
        QTest::newRow("UTF-8 split mid-character")
            << QList<QByteArray>{"caf\xC3", "\xA9\n"} << QList<QByteArray>{"caf\xC3\xA9"} << QByteArray();
        QTest::newRow("last line without terminator")
            << QList<QByteArray>{"a\nlast"} << QList<QByteArray>{"a"} << QByteArray("last");
        // A CR at the end of the input is held back because an LF might still follow it;
        // takeRemainder drops it and returns "last".
        QTest::newRow("last line with a lone CR")
            << QList<QByteArray>{"a\nlast\r"} << QList<QByteArray>{"a"} << QByteArray("last");
        // Traced: "x" and ":" make no line, "\r" is held, "\n" completes "x:", the next "\n" is an
        // empty line, and "y" is left over.
        QTest::newRow("one byte at a time")
            << QList<QByteArray>{"x", ":", "\r", "\n", "\n", "y"} << QList<QByteArray>{"x:", ""} << QByteArray("y");
    }

    void lines()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, remainder);
        SseLineReader reader;
        QList<QByteArray> read;
        for (const QByteArray &piece : pieces) {
            reader.append(piece);
            // nextLine gives an empty optional once no complete line is buffered, so this drains
            // every finished line after each append.
            while (const auto line = reader.nextLine())
                read.append(line->toByteArray());
        }
        QCOMPARE(read, lines);
        const std::optional<QByteArray> rest = reader.takeRemainder();
        QCOMPARE(rest.value_or(QByteArray()), remainder);
        // takeRemainder returns no value at all, rather than an empty array, when no partial line
        // is left.
        QCOMPARE(rest.has_value(), !remainder.isEmpty());
        // After the remainder is taken, nothing may stay buffered.
        QCOMPARE(reader.pendingBytes(), 0);
    }

    // Many lines read while more keep arriving: every line comes out once, in order.
    void interleavedReadsKeepOrder()
    {
        SseLineReader reader;
        QList<QByteArray> read;
        // Lines pile up faster than they are read, one read every seventh append, and every third
        // line ends in CR LF. The final loop drains the rest, so 2000 lines must come out in the
        // order they went in.
        for (int i = 0; i < 2000; ++i) {
            reader.append("line " + QByteArray::number(i) + (i % 3 == 0 ? "\r\n" : "\n"));
            if (i % 7 == 0) {
                if (const auto line = reader.nextLine())
                    read.append(line->toByteArray());
            }
        }
        while (const auto line = reader.nextLine())
            read.append(line->toByteArray());
        QCOMPARE(read.size(), 2000);
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(read.at(i), "line " + QByteArray::number(i));
    }
};

QTEST_GUILESS_MAIN(SseLineReaderTest)
#include "tst_SseLineReader.moc"
