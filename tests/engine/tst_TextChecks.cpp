/*
 * Tests text helpers: whether text holds anything but white space, whether it has at least a given
 * number of line breaks, its UTF-8 byte length, and cutting it to its first characters. Characters
 * here are whole user-visible characters. An astral code point, a letter with its combining mark,
 * CR LF and a two-code-point flag each count as one. The rows pin down these Unicode edge cases.
 */
#include "engine/TextChecks.h"

#include <QTest>

class TextChecksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void containsNonWhitespace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("letter") << QStringLiteral("a") << true;
        QTest::newRow("spaces, tabs, breaks") << QStringLiteral(" \t\r\n\v\f ") << false;
        QTest::newRow("no-break and wide spaces") << QStringLiteral("\u00A0\u2003\u3000\u202F") << false;
        QTest::newRow("next line, line and paragraph separators") << QStringLiteral("\u0085\u2028\u2029") << false;
        QTest::newRow("word after blank lines") << QStringLiteral("\n\n  hi") << true;
        // The combining mark belongs to the space before it, so the whole string still counts as
        // white space.
        QTest::newRow("mark on a space is part of the space") << QStringLiteral(" \u0301") << false;
        // Although U+200B is invisible, it is not white space here, so the text counts as having
        // content.
        QTest::newRow("zero width space is not white space") << QStringLiteral("\u200B") << true;
        QTest::newRow("astral letter after space") << QStringLiteral(" \U0001F600") << true;
    }
    void containsNonWhitespace()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(TextChecks::containsNonWhitespace(text), expected);
    }

    void hasAtLeastLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("expected");
        const QString crlf500 = QStringLiteral("x\r\n").repeated(500);
        // A CR LF pair counts as one break, so 500 pairs meet a limit of 500 and 499 pairs fall
        // short.
        QTest::newRow("500 CR LF pairs") << crlf500 << 500 << true;
        QTest::newRow("499 CR LF pairs") << QStringLiteral("x\r\n").repeated(499) << 500 << false;
        // Traced: 250 pairs plus 250 lone LFs make 500 breaks.
        QTest::newRow("250 pairs and 250 lone LFs")
            << QStringLiteral("a\r\n").repeated(250) + QStringLiteral("\n").repeated(250) << 500 << true;
        // Only CR followed by LF joins into one break, so LF then CR is two.
        QTest::newRow("LF CR is two") << QStringLiteral("\n\r") << 2 << true;
        QTest::newRow("lone CRs count") << QStringLiteral("\r\r\r") << 3 << true;
        QTest::newRow("vertical tab, form feed, NEL, separators")
            << QStringLiteral("\v\f\u0085\u2028\u2029") << 5 << true;
        // The mark joins the LF into a single character, so only one break is counted, which is
        // below 2.
        QTest::newRow("mark after a break does not add one") << QStringLiteral("\n\u0301") << 2 << false;
        // A limit of 0 is raised to 1, so one break is enough; the next row shows that no break
        // still fails it.
        QTest::newRow("limit below one counts as one") << QStringLiteral("a\nb") << 0 << true;
        QTest::newRow("no break, limit zero") << QStringLiteral("ab") << 0 << false;
        QTest::newRow("empty") << QString() << 1 << false;
    }
    void hasAtLeastLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, expected);
        QCOMPARE(TextChecks::hasAtLeastLineBreaks(text, count), expected);
    }

    // The one count of UTF-8 bytes every limit uses: what QString::toUtf8 writes, a lone surrogate as "?".
    void utf8LengthMatchesTheEncoder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("bytes");
        const QChar high(0xD83D);
        const QChar low(0xDE00);
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ascii") << QStringLiteral("hello") << qsizetype(5);
        QTest::newRow("two bytes") << QStringLiteral("\u00e9\u07ff") << qsizetype(4);
        QTest::newRow("three bytes") << QStringLiteral("\u0800\u20ac\uffff") << qsizetype(9);
        QTest::newRow("four bytes: a surrogate pair") << QStringLiteral("a\U0001F600b") << qsizetype(6);
        QTest::newRow("last code point") << QStringLiteral("\U0010FFFF") << qsizetype(4);
        // A lone surrogate is written as one "?" byte, so with "x" the total is 2.
        QTest::newRow("lone high surrogate") << QString(high) + QLatin1Char('x') << qsizetype(2);
        QTest::newRow("lone high surrogate at the end") << QStringLiteral("x") + high << qsizetype(2);
        QTest::newRow("lone low surrogate") << QString(low) + QLatin1Char('x') << qsizetype(2);
        QTest::newRow("lone low surrogate at the end") << QStringLiteral("x") + low << qsizetype(2);
        QTest::newRow("low before high is two lone ones") << QString(low) + high << qsizetype(2);
        // Traced: the first high surrogate is lone, giving 1 byte, and the following high and low
        // pair encode as 4 bytes, giving 5.
        QTest::newRow("two highs, then a pair") << QString(high) + high + low << qsizetype(5);
    }
    void utf8LengthMatchesTheEncoder()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, bytes);
        // The row is first checked against the encoder itself, so a wrong expected value fails
        // here and not in utf8Length.
        QCOMPARE(text.toUtf8().size(), bytes);
        QCOMPARE(TextChecks::utf8Length(text), bytes);
    }

    void leadingCharactersCutsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter than the cut") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
        QTest::newRow("exact") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("cut") << QStringLiteral("abcdef") << 2 << QStringLiteral("ab");
        QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
        QTest::newRow("astral character is one") << QStringLiteral("\U0001F600\U0001F601x") << 1
                                                 << QStringLiteral("\U0001F600");
        // The combining acute accent stays with the "e", so a cut of 1 keeps two code units.
        QTest::newRow("mark stays with its letter") << QStringLiteral("e\u0301f") << 1 << QStringLiteral("e\u0301");
        QTest::newRow("CR LF is one") << QStringLiteral("\r\nx") << 1 << QStringLiteral("\r\n");
        // Two regional indicators form one flag, so both stay together when the cut is 1.
        QTest::newRow("flag of two code points") << QStringLiteral("\U0001F1EB\U0001F1F7!") << 1
                                                 << QStringLiteral("\U0001F1EB\U0001F1F7");
    }
    void leadingCharactersCutsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(TextChecks::leadingCharacters(text, count), expected);
        // hasMoreCharactersThan must be true exactly when leadingCharacters dropped something.
        QCOMPARE(TextChecks::hasMoreCharactersThan(text, count), expected != text);
    }
};

QTEST_GUILESS_MAIN(TextChecksTest)
#include "tst_TextChecks.moc"
