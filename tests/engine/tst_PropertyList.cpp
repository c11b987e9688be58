/*
 * Checks PropertyList::parse on binary property lists built in memory. The helpers write the
 * "bplist00" header, each encoded object, an offset table and the 32-byte trailer; array,
 * asciiString and date each encode one object, and their references are one-byte object indexes.
 * The tests check three things. An object referenced from many places must be decoded once, not
 * walked again for each path. Dates that are not finite, or do not fit as milliseconds, must be
 * refused with an error. Reference cycles must still be refused.
 */
#include "engine/PropertyList.h"

#include <QDateTime>
#include <QTest>

#include <cstring>
#include <limits>

namespace {

// A binary property list assembled object by object: each entry is one encoded object, references are one
// byte (so at most 255 objects), the first object is the root.
QByteArray binaryList(const QList<QByteArray> &objects)
{
    // Offsets count from the start of the data, so the first object sits at offset 8, right after
    // this header.
    QByteArray data("bplist00");
    QList<qint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(data.size());
        data += object;
    }
    const qint64 table = data.size();
    // Offset table entries take one byte while the table starts before 256, and two big-endian
    // bytes otherwise. The 60-level list has 60 three-byte arrays plus a five-byte leaf after the
    // header, so the table starts at 193 and one byte is enough.
    const int offsetSize = table < 256 ? 1 : 2;
    for (qint64 offset : offsets) {
        if (offsetSize == 2)
            data += char(offset >> 8);
        data += char(offset & 0xFF);
    }
    const auto be64 = [](quint64 value) {
        QByteArray bytes(8, '\0');
        for (int i = 0; i < 8; ++i)
            bytes[7 - i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // The trailer has six zero bytes, then the offset entry size and an object reference size of
    // 1. After that come the object count, root index 0 and the table position, each as an 8-byte
    // big-endian number.
    data += QByteArray(6, '\0') + char(offsetSize) + char(1);
    data += be64(quint64(objects.size())) + be64(0) + be64(quint64(table));
    return data;
}

QByteArray array(const QList<int> &refs)
{
    // The marker's low nibble holds the count, so this helper only encodes arrays of up to 14
    // references.
    QByteArray object(1, char(0xA0 | refs.size()));
    for (int ref : refs)
        object += char(ref);
    return object;
}

QByteArray asciiString(const QByteArray &text)
{
    // The length also goes in the low nibble, so only strings of up to 14 bytes fit this form.
    return char(0x50 | text.size()) + text;
}

QByteArray date(double seconds)
{
    quint64 bits;
    std::memcpy(&bits, &seconds, 8);
    // 0x33 marks an 8-byte date. The double's raw bits follow, most significant byte first.
    QByteArray object(1, char(0x33));
    for (int i = 7; i >= 0; --i)
        object += char((bits >> (8 * i)) & 0xFF);
    return object;
}

// Object i is an array holding object i + 1 twice, down to a string: walked as a tree it has 2^levels leaves.
QByteArray doublingList(int levels)
{
    QList<QByteArray> objects;
    // Array i points twice at object i + 1, and the last array points at the leaf at index levels.
    for (int i = 0; i < levels; ++i)
        objects.append(array({i + 1, i + 1}));
    objects.append(asciiString("leaf"));
    return binaryList(objects);
}

}

class PropertyListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedReferencesAreDecodedOnce()
    {
        // 60 levels: under 300 bytes whose tree, walked naively, has 2^60 leaves.
        const QByteArray data = doublingList(60);
        // 193 bytes of header and objects, plus 61 offset bytes and the 32-byte trailer, make 286
        // bytes.
        QVERIFY(data.size() < 300);
        QString error;
        const std::optional<QVariant> root = PropertyList::parse(data, &error);
        QVERIFY2(root, qPrintable(error));
        QVariant node = *root;
        for (int level = 0; level < 60; ++level) {
            QCOMPARE(node.typeId(), QMetaType::QVariantList);
            const QVariantList list = node.toList();
            QCOMPARE(list.size(), 2);
            // Both children must decode to the same content at every level, not just the one the
            // walk follows.
            QCOMPARE(list.at(0).toList().size(), list.at(1).toList().size());
            node = list.at(1);
        }
        QCOMPARE(node, QVariant(QStringLiteral("leaf")));
    }

    void datesThatAreNoPointInTimeAreRefused_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("valid");
        QTest::newRow("the reference date") << 0.0 << true;
        // -1e9 seconds is about 31.7 years before 2001, which is before 1970, and it is still a
        // valid date.
        QTest::newRow("before 1970") << -1.0e9 << true;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << false;
        // 1e300 seconds is far more milliseconds than a qint64 can hold.
        QTest::newRow("too far ahead for milliseconds") << 1.0e300 << false;
        // -1e17 seconds is -1e20 milliseconds, which is below the qint64 minimum of about -9.2e18.
        QTest::newRow("too far back for milliseconds") << -1.0e17 << false;
    }

    void datesThatAreNoPointInTimeAreRefused()
    {
        QFETCH(double, seconds);
        QFETCH(bool, valid);
        QString error;
        // The root is an array whose one reference points at the date object at index 1.
        const std::optional<QVariant> root = PropertyList::parse(binaryList({array({1}), date(seconds)}), &error);
        QCOMPARE(root.has_value(), valid);
        if (!valid) {
            QVERIFY(!error.isEmpty());
            return;
        }
        const QDateTime value = root->toList().at(0).toDateTime();
        // The expected value drops fractions of a millisecond, as the qint64 cast does.
        QCOMPARE(value, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000)));
    }

    void cyclesAreStillRefused()
    {
        // The root holds itself; two arrays hold each other; a shared child that leads back up.
        for (const QList<QByteArray> &objects : {QList<QByteArray>{array({0})},
                                                 QList<QByteArray>{array({1}), array({0})},
                                                 QList<QByteArray>{array({1, 1}), array({2, 2}), array({1})}}) {
            QString error;
            // Each shape must give no value and a reason. The third shape makes sure that decoding
            // a shared child only once does not let a cycle through that child pass.
            QVERIFY(!PropertyList::parse(binaryList(objects), &error));
            QVERIFY(!error.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(PropertyListTest)
#include "tst_PropertyList.moc"
