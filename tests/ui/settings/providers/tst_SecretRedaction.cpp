/*
 * Checks SecretRedaction::redacted against a table of rows, each giving a text, a secret and the
 * text expected back, with the library's own mask standing where the secret was. The rows cover
 * repeated keys, long keys inside words, keys typed with spaces around them, short keys as whole
 * words or as parts of words, and keys that are absent, empty or blank.
 */
#include "ui/settings/providers/SecretRedaction.h"

#include <QTest>

class SecretRedactionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masksTheKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        // Expected strings are built from SecretRedaction::mask itself, so the rows do not depend
        // on what the mask text is.
        const QString m = SecretRedaction::mask;
        QTest::newRow("every occurrence") << "bad key sk-123456, again sk-123456" << "sk-123456"
                                          << "bad key " + m + ", again " + m;
        QTest::newRow("inside a word when long") << "token=abcdefgh;" << "abcdefgh" << "token=" + m + ";";
        // The spaces around the typed secret are not matched: the trimmed key is masked and the
        // quotes around it stay.
        QTest::newRow("typed with spaces") << "key 'sk-123456' refused" << " sk-123456 " << "key '" + m + "' refused";
        QTest::newRow("short key standing alone") << "Invalid key: k1" << "k1" << "Invalid key: " + m;
        QTest::newRow("short key inside words stays") << "bad request: bad" << "bad" << m + " request: " + m;
        // Here "bad" is only the start of "badge", so nothing is replaced.
        QTest::newRow("short key as part of a word") << "badge" << "bad" << "badge";
        QTest::newRow("absent") << "status code 500" << "sk-123456" << "status code 500";
        QTest::newRow("empty key") << "status code 500" << "" << "status code 500";
        QTest::newRow("blank key") << "a b c" << "   " << "a b c";
    }
    void masksTheKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        QCOMPARE(SecretRedaction::redacted(text, secret), expected);
    }
};

QTEST_MAIN(SecretRedactionTest)
#include "tst_SecretRedaction.moc"
