/*
 * Checks the byte format KeyringHelperMessage uses for requests and replies between the program
 * and its keyring helper. Each request and reply must decode back to the same fields after
 * encoding, and frame must put the message's length in front of it. Any message that is cut short,
 * extended, of the other kind or carrying an out-of-range value must decode to nothing rather than
 * to a valid answer.
 */
#include "platform/KeyringHelperMessage.h"

#include <QTest>

using KeyringHelperMessage::Operation;
using KeyringHelperMessage::Request;

// Registered so that the data rows can carry these types as QTest columns.
Q_DECLARE_METATYPE(SecretStore::Lookup)
Q_DECLARE_METATYPE(Request)

// What Kivo and its keyring helper tell each other. A reply that is cut short or garbled must never read
// as an answer: above all not as "no such item", which would have Kivo ask the user for a key it has.
class KeyringHelperMessageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestsRoundTrip_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("lookup") << Request{Operation::Lookup, QStringLiteral("llc.brask.Kivo"),
                                           QStringLiteral("provider.A.apikey"), {}};
        QTest::newRow("store, binary secret") << Request{Operation::Store, QStringLiteral("llc.brask.Kivo"),
                                                         QStringLiteral("provider.é.apikey"), QByteArray("k\0\xff", 3)};
        // Empty service and account names must survive the round trip, not be refused.
        QTest::newRow("clear, empty names") << Request{Operation::Clear, QString(), QString(), {}};
    }

    void requestsRoundTrip()
    {
        QFETCH(Request, request);
        const std::optional<Request> decoded = KeyringHelperMessage::decodeRequest(KeyringHelperMessage::encode(request));
        QVERIFY(decoded);
        QCOMPARE(decoded->operation, request.operation);
        QCOMPARE(decoded->service, request.service);
        QCOMPARE(decoded->account, request.account);
        QCOMPARE(decoded->secret, request.secret);
    }

    void repliesRoundTrip_data()
    {
        QTest::addColumn<SecretStore::Lookup>("reply");
        // A secret with an embedded NUL must come back whole.
        QTest::newRow("found") << SecretStore::Lookup{{}, QByteArray("sk-\0key", 7)};
        // Found with an empty value must stay distinct from the next row's no item: an empty array
        // versus nullopt.
        QTest::newRow("found, empty") << SecretStore::Lookup{{}, QByteArray()};
        QTest::newRow("no item") << SecretStore::Lookup{{}, std::nullopt};
        // Each failure kind must keep its numeric code, including zero and a negative code.
        QTest::newRow("no service") << SecretStore::Lookup{{false, 2, SecretStore::Failure::ServiceUnavailable}, {}};
        QTest::newRow("no bus") << SecretStore::Lookup{{false, 0, SecretStore::Failure::NoSessionBus}, {}};
        QTest::newRow("timed out") << SecretStore::Lookup{{false, 24, SecretStore::Failure::TimedOut}, {}};
        QTest::newRow("other") << SecretStore::Lookup{{false, -7, SecretStore::Failure::Other}, {}};
    }

    void repliesRoundTrip()
    {
        QFETCH(SecretStore::Lookup, reply);
        const std::optional<SecretStore::Lookup> decoded = KeyringHelperMessage::decodeReply(KeyringHelperMessage::encode(reply));
        QVERIFY(decoded);
        QCOMPARE(decoded->status.ok, reply.status.ok);
        QCOMPARE(decoded->status.code, reply.status.code);
        QCOMPARE(decoded->status.failure, reply.status.failure);
        QCOMPARE(decoded->secret, reply.secret);
    }

    void framesCarryTheirLength()
    {
        // Covers an empty message, a single byte and a length over 255, so a length field wider
        // than one byte is exercised.
        for (const QByteArray &message : {QByteArray(), QByteArray("k"), QByteArray(300, '\xff')}) {
            const QByteArray framed = KeyringHelperMessage::frame(message);
            // A frame is lengthBytes of length followed by the message unchanged.
            QCOMPARE(framed.size(), KeyringHelperMessage::lengthBytes + message.size());
            QCOMPARE(KeyringHelperMessage::framedLength(framed), message.size());
            QCOMPARE(framed.mid(KeyringHelperMessage::lengthBytes), message);
        }
    }

    // Every shorter prefix of a message (a helper that died while writing), and messages changed in a way
    // that makes them something else, are refused.
    void brokenMessagesAreRefused()
    {
        const QByteArray reply = KeyringHelperMessage::encode(SecretStore::Lookup{{}, QByteArray("sk-key")});
        const QByteArray request = KeyringHelperMessage::encode(
            Request{Operation::Store, QStringLiteral("s"), QStringLiteral("a"), QByteArray("sk-key")});
        // Every prefix, from zero bytes up to one byte short of the whole message, must be
        // refused.
        for (qsizetype length = 0; length < reply.size(); ++length)
            QVERIFY2(!KeyringHelperMessage::decodeReply(reply.left(length)), qPrintable(QString::number(length)));
        for (qsizetype length = 0; length < request.size(); ++length)
            QVERIFY2(!KeyringHelperMessage::decodeRequest(request.left(length)), qPrintable(QString::number(length)));

        // A trailing extra byte is refused too, so the decoder cannot ignore data after the
        // message.
        QVERIFY(!KeyringHelperMessage::decodeReply(reply + QByteArray(1, '\0')));
        QVERIFY(!KeyringHelperMessage::decodeRequest(request + QByteArray(1, '\0')));
        // Each is refused as the other.
        QVERIFY(!KeyringHelperMessage::decodeReply(request));
        QVERIFY(!KeyringHelperMessage::decodeRequest(reply));

        QByteArray unknownOperation = request;
        unknownOperation[4] = char(9); // the byte after the tag
        // 9 is not an operation, so the decoder must check the value itself and not only the
        // length.
        QVERIFY(!KeyringHelperMessage::decodeRequest(unknownOperation));
        QByteArray unknownFailure = KeyringHelperMessage::encode(SecretStore::Lookup{{false, 0, SecretStore::Failure::Other}, {}});
        unknownFailure[4 + 1 + 4 + 3] = char(9); // the failure's last byte, after the tag, ok and code
        QVERIFY(!KeyringHelperMessage::decodeReply(unknownFailure));

        // One byte past maximumBytes is refused whatever the bytes are.
        QVERIFY(!KeyringHelperMessage::decodeRequest(QByteArray(KeyringHelperMessage::maximumBytes + 1, '\0')));
    }
};

QTEST_GUILESS_MAIN(KeyringHelperMessageTest)
#include "tst_KeyringHelperMessage.moc"
