/*
 * Checks Persona's JSON list form, where encodeList gives an optional byte array and decodeList
 * gives an optional list plus an optional error text. A list must survive encoding and decoding
 * unchanged. Dates are written as seconds from the 2001-01-01 UTC reference, and the id is written
 * in upper case without braces. An invalid date stops the whole list from being encoded. One
 * malformed element fails the whole decode and fills the error.
 */
#include "engine/Persona.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// The reference instant for stored dates: a stored createdAt of 1.5 decodes to this time plus 1500
// ms.
const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
// A valid element that is put first in each failure case, so the whole decode fails only because
// of the bad element after it. Its dates test a fractional value (1.5) and a negative one (-2).
const QByteArray goodElement =
    R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"n","prompt":"p","createdAt":1.5,"updatedAt":-2})";
}

class PersonaRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The first persona has a prompt with a line break and a millisecond offset. The second
        // has an empty name and prompt, and dates one millisecond before and 60 years after the
        // reference.
        const QList<Persona> personas{
            Persona{QUuid::createUuid(), QStringLiteral("Coder"), QStringLiteral("You write C++.\nBe brief."), now,
                    now.addMSecs(1234)},
            Persona{QUuid::createUuid(), QString(), QString(), reference.addMSecs(-1), reference.addYears(60)},
        };
        const auto json = Persona::encodeList(personas);
        QVERIFY(json);
        // The prompt's line break must be escaped, so the encoded list stays on one line.
        QVERIFY(!json->contains('\n'));
        QCOMPARE(Persona::decodeList(*json), personas);
    }

    void datesAreSecondsSince2001()
    {
        const QUuid id = QUuid::createUuid();
        const auto json = Persona::encodeList(
            {Persona{id, QStringLiteral("n"), QStringLiteral("p"), reference.addMSecs(1500), reference.addDays(-1)}});
        QVERIFY(json);
        const QJsonObject object = QJsonDocument::fromJson(*json).array().at(0).toObject();
        QCOMPARE(object.value(QStringLiteral("createdAt")), QJsonValue(1.5));
        // One day before the reference is -86400 seconds.
        QCOMPARE(object.value(QStringLiteral("updatedAt")), QJsonValue(-86400.0));
        QCOMPARE(object.value(QStringLiteral("id")).toString(), id.toString(QUuid::WithoutBraces).toUpper());

        const auto decoded = Persona::decodeList('[' + goodElement + ']');
        QVERIFY(decoded);
        QCOMPARE(decoded->at(0).createdAt, reference.addMSecs(1500));
        // A stored -2 becomes two seconds before the reference.
        QCOMPARE(decoded->at(0).updatedAt, reference.addSecs(-2));
    }

    void anInvalidDateIsNotWritten()
    {
        const Persona persona{QUuid::createUuid(), QStringLiteral("n"), QStringLiteral("p"), QDateTime(),
                              QDateTime::currentDateTime()};
        // A default-constructed QDateTime is invalid, so the whole list is refused instead of
        // being written.
        QVERIFY(!Persona::encodeList({persona}));
    }

    void oneBadElementFailsTheWholeList_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("createdAt a string")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","prompt":"p","createdAt":"1.5","updatedAt":0})");
        QTest::newRow("updatedAt null")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","prompt":"p","createdAt":0,"updatedAt":null})");
        QTest::newRow("missing prompt")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","createdAt":0,"updatedAt":0})");
        QTest::newRow("bad id")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4","name":"n","prompt":"p","createdAt":0,"updatedAt":0})");
        QTest::newRow("name a number")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":1,"prompt":"p","createdAt":0,"updatedAt":0})");
        // 1e300 is a well-formed number, but it is too far from the reference to be a date, so it
        // fails like a type error.
        QTest::newRow("date out of range")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","prompt":"p","createdAt":1e300,"updatedAt":0})");
    }

    void oneBadElementFailsTheWholeList()
    {
        QFETCH(QByteArray, bad);
        QString error;
        // A partial result is not accepted: the decode gives no list at all and must explain why.
        QVERIFY(!Persona::decodeList('[' + goodElement + ',' + bad + ']', &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(PersonaRecordsTest)
#include "tst_PersonaRecords.moc"
