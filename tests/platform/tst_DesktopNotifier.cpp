/*
 * Checks DesktopNotifier::fitted, which shortens a text to at most a given number of UTF-16 units
 * and ends a shortened text with a single closing mark. Each row gives a text, a limit and the
 * expected result, and every result must also fit the limit and be valid UTF-16.
 */
#include "platform/DesktopNotifier.h"

#include <QTest>

class DesktopNotifierTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A text longer than a notification shows is cut where a character ends, never inside one.
    void longTextsAreCutWhereACharacterEnds_data()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");       // a surrogate pair
        const QString accented = QString::fromUtf8("e\xCC\x81");          // e and a combining accent
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("fitted");
        QTest::newRow("short") << "Kivo 2.0" << qsizetype(10) << "Kivo 2.0";
        QTest::newRow("exactly the limit") << "0123456789" << qsizetype(10) << "0123456789";
        // Limit 10 and 11 units: nine characters are kept and the mark takes the tenth unit.
        QTest::newRow("one more") << "0123456789A" << qsizetype(10) << QString::fromUtf8("012345678\xE2\x80\xA6");
        // Keeping the first pair would need 8 + 2 + 1 = 11 units, so the cut falls before it.
        QTest::newRow("a surrogate pair at the cut")
            << QStringLiteral("01234567") + emoji + emoji << qsizetype(10) << QString::fromUtf8("01234567\xE2\x80\xA6");
        QTest::newRow("a pair across the cut")
            << QStringLiteral("0123456") + emoji + emoji << qsizetype(9) << QString::fromUtf8("0123456\xE2\x80\xA6");
        // Keeping the e would part it from its accent, so both go.
        QTest::newRow("an accent across the cut")
            << QStringLiteral("0123456") + accented + QStringLiteral("xyz") << qsizetype(9)
            << QString::fromUtf8("0123456\xE2\x80\xA6");
        // Blanks left before the cut are dropped too, leaving "word" and the mark.
        QTest::newRow("blanks before the cut") << "word     and more" << qsizetype(8) << QString::fromUtf8("word\xE2\x80\xA6");
        // With limit 2 not even one pair and the mark fit, so only the mark remains.
        QTest::newRow("nothing fits") << emoji + emoji << qsizetype(2) << QString::fromUtf8("\xE2\x80\xA6");
    }

    void longTextsAreCutWhereACharacterEnds()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, fitted);
        const QString result = DesktopNotifier::fitted(text, limit);
        QCOMPARE(result, fitted);
        QVERIFY(result.size() <= limit);
        QVERIFY(result.isValidUtf16());
    }
};

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "tst_DesktopNotifier.moc"
