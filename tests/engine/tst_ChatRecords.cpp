/*
 * Checks the chat record value types: a Message compares every field, but its images and texts
 * compare only by identifier, and MessageImage::fromImage turns a platform image into a JPEG
 * record with a fresh id, the source "Unknown", no bundle identifier and the given time. The
 * helpers build records that share one fixed timestamp and fixed attachment ids, so only the field
 * a test changes can make two records differ. The equality test runs as a data-driven table of
 * mutations applied to a copy of one base message.
 */
#include "engine/Message.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <functional>

namespace {
// One fixed UTC moment for every record, so timestamps never differ by accident between records
// built at different instants.
const QDateTime stamp = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);

// The id decides equality; bytes, source app and bundle identifier are the parts the equality rows
// vary without changing the outcome.
MessageImage image(const QUuid &id, const QByteArray &bytes)
{
    return MessageImage{id, bytes, QStringLiteral("Viewer"), QStringLiteral("org.example.Viewer"), stamp};
}

// Same pattern as image(): the body and source do not take part in equality, only the id does.
MessageText text(const QUuid &id, const QString &body)
{
    return MessageText{id, body, QStringLiteral("Editor"), std::nullopt, stamp};
}

// Created once at static initialisation, so every baseMessage() carries attachments with these
// same ids and copies stay equal.
const QUuid imageId = QUuid::createUuid();
const QUuid textId = QUuid::createUuid();

// The message id and the trailing UUID (the field the "persona" row resets) are fresh on each
// call, so two calls never compare equal; the tests copy a single result instead.
Message baseMessage()
{
    return Message{QUuid::createUuid(), MessageRole::Assistant, QStringLiteral("Hello"), stamp, false,
                   {image(imageId, "abc")}, {text(textId, QStringLiteral("quoted"))}, QStringLiteral("gpt-4o"),
                   std::nullopt, QUuid::createUuid()};
}

// The format is forced to JPEG; on a decode failure read() returns a null QImage whose size is
// invalid, so the size comparisons fail rather than pass.
QImage decodedJpeg(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

QImage filledImage(int width, int height)
{
    QImage result(width, height, QImage::Format_RGB32);
    result.fill(Qt::darkCyan);
    return result;
}
}

using Change = std::function<void(Message &)>;
// Registers the std::function type so QTest can hold it in a data column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(Change)

class ChatRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first rows change only attachment content under the same id and expect equality; every
    // later row changes an id or a message field and expects inequality.
    void equality_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("unchanged") << Change([](Message &) {}) << true;
        QTest::newRow("image bytes, same id") << Change([](Message &m) { m.images[0].imageData = "xyz"; }) << true;
        QTest::newRow("image source, same id") << Change([](Message &m) { m.images[0].sourceApp = "Other"; }) << true;
        QTest::newRow("text body, same id") << Change([](Message &m) { m.texts[0].text = "other"; }) << true;
        QTest::newRow("image same bytes, new id")
            << Change([](Message &m) { m.images[0] = image(QUuid::createUuid(), "abc"); }) << false;
        QTest::newRow("text same body, new id")
            << Change([](Message &m) { m.texts[0] = text(QUuid::createUuid(), QStringLiteral("quoted")); }) << false;
        QTest::newRow("extra image") << Change([](Message &m) { m.images.append(m.images[0]); }) << false;
        QTest::newRow("no texts") << Change([](Message &m) { m.texts.clear(); }) << false;
        QTest::newRow("error set") << Change([](Message &m) { m.error = QStringLiteral("boom"); }) << false;
        // An empty error string still counts as set: it differs from std::nullopt, which the base
        // message uses.
        QTest::newRow("error empty vs none") << Change([](Message &m) { m.error = QString(); }) << false;
        QTest::newRow("content") << Change([](Message &m) { m.content += QLatin1Char(' '); }) << false;
        QTest::newRow("truncated") << Change([](Message &m) { m.wasTruncated = true; }) << false;
        QTest::newRow("model") << Change([](Message &m) { m.modelName.clear(); }) << false;
        QTest::newRow("persona") << Change([](Message &m) { m.personaId.reset(); }) << false;
        QTest::newRow("role") << Change([](Message &m) { m.role = MessageRole::User; }) << false;
        QTest::newRow("timestamp") << Change([](Message &m) { m.timestamp = m.timestamp.addMSecs(1); }) << false;
        QTest::newRow("id") << Change([](Message &m) { m.id = QUuid::createUuid(); }) << false;
    }

    // Both operand orders are checked so that an asymmetric operator== fails the row.
    void equality()
    {
        QFETCH(Change, change);
        QFETCH(bool, equal);
        const Message original = baseMessage();
        Message changed = original;
        change(changed);
        QCOMPARE(changed == original, equal);
        QCOMPARE(original == changed, equal);
    }

    void imageAndTextEqualityIsByIdentifier()
    {
        const QUuid id = QUuid::createUuid();
        QCOMPARE(image(id, "a"), image(id, "b"));
        QVERIFY(!(image(id, "a") == image(QUuid::createUuid(), "a")));
        QCOMPARE(text(id, QStringLiteral("a")), text(id, QStringLiteral("b")));
        QVERIFY(!(text(id, QStringLiteral("a")) == text(QUuid::createUuid(), QStringLiteral("a"))));
    }

    // Two encodings of identical pixels must still get distinct ids; 0xFF 0xD8 is the JPEG
    // start-of-image marker, and decoding confirms the 40 by 30 size survives.
    void imageFromPlatformImage()
    {
        const MessageImage first = MessageImage::fromImage(filledImage(40, 30), stamp);
        const MessageImage second = MessageImage::fromImage(filledImage(40, 30), stamp);
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
        QCOMPARE(first.sourceApp, QStringLiteral("Unknown"));
        QVERIFY(!first.bundleIdentifier);
        QCOMPARE(first.timestamp, stamp);
        QVERIFY(first.imageData.startsWith("\xFF\xD8"));
        QCOMPARE(decodedJpeg(first.imageData).size(), QSize(40, 30));
    }

    // A null QImage cannot be encoded, yet the result is still a complete record with an id and
    // the default source, only with empty data.
    void unencodableImageGivesEmptyData()
    {
        const MessageImage result = MessageImage::fromImage(QImage(), stamp);
        QVERIFY(!result.id.isNull());
        QVERIFY(result.imageData.isEmpty());
        QCOMPARE(result.sourceApp, QStringLiteral("Unknown"));
    }

    // The null image sits between valid ones to show that a failed encoding leaves its neighbours'
    // data and the shared timestamp intact.
    void platformImagesAreStampedWithTheGivenTime()
    {
        QList<MessageImage> images;
        for (const QImage &image : {filledImage(10, 10), QImage(), filledImage(20, 5)})
            images.append(MessageImage::fromImage(image, stamp));
        for (const MessageImage &each : images)
            QCOMPARE(each.timestamp, stamp);
        QCOMPARE(decodedJpeg(images[0].imageData).size(), QSize(10, 10));
        QVERIFY(images[1].imageData.isEmpty());
        QCOMPARE(decodedJpeg(images[2].imageData).size(), QSize(20, 5));
    }
};

QTEST_GUILESS_MAIN(ChatRecordsTest)
#include "tst_ChatRecords.moc"
