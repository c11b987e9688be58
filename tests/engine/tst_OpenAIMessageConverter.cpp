/*
 * Checks how chat history becomes provider chat messages. A non-empty system prompt comes first,
 * and every message keeps its role. User text is followed by escaped captured_text blocks, and
 * images become base64 JPEG data URLs in a list of parts. Conversion on a background future gives
 * the same result. The helpers at the top build captured texts, images and messages with fresh ids
 * and current timestamps, so each test states only the fields it checks.
 */
#include "engine/OpenAIMessageConverter.h"

#include <QJsonDocument>
#include <QTest>

namespace {
using Parts = QList<ChatContentPart>;

// Only the app name and the text appear in the converted output; the bundle id and timestamp do
// not.
MessageText captured(const QString &app, const QString &text)
{
    return {QUuid::createUuid(), text, app, QStringLiteral("org.example.app"), QDateTime::currentDateTimeUtc()};
}

// Only the bytes reach the converted data URL; the app name and missing bundle id are not sent.
MessageImage image(const QByteArray &jpeg)
{
    return {QUuid::createUuid(), jpeg, QStringLiteral("Unknown"), std::nullopt, QDateTime::currentDateTimeUtc()};
}

Message message(MessageRole role, const QString &content, const QList<MessageText> &texts = {},
                const QList<MessageImage> &images = {})
{
    Message m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.content = content;
    m.timestamp = QDateTime::currentDateTimeUtc();
    m.texts = texts;
    m.images = images;
    return m;
}

// std::get throws if the content holds the parts alternative, so this helper is only used on
// messages without images.
QString text(const ChatMessage &message)
{
    return std::get<QString>(message.content);
}

// QJsonObject keeps its keys sorted, so the compact output has a fixed key order that the expected
// byte strings rely on.
QByteArray json(const ChatMessage &message)
{
    return QJsonDocument(message.toJson()).toJson(QJsonDocument::Compact);
}
}

class OpenAIMessageConverterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void systemPrompt()
    {
        const QList<Message> history{message(MessageRole::User, QStringLiteral("hi"))};
        // An empty prompt adds no system message. A prompt of three spaces still does and is sent
        // unchanged, so the test checks for emptiness, not blankness.
        QCOMPARE(OpenAIMessageConverter::convert(history, QString()).size(), 1);

        const QList<ChatMessage> converted = OpenAIMessageConverter::convert(history, QStringLiteral("   "));
        QCOMPARE(converted.size(), 2);
        QCOMPARE(converted.first(), (ChatMessage{ChatMessage::Role::System, QStringLiteral("   ")}));
        QCOMPARE(json(converted.first()), QByteArray(R"({"content":"   ","role":"system"})"));
    }

    void everyMessageIsSentWithItsRole()
    {
        const QList<Message> history{
            message(MessageRole::User, QStringLiteral("q")),
            message(MessageRole::Assistant, QStringLiteral("Error: status code 401 bad key")),
            message(MessageRole::System, QStringLiteral("s")),
            message(MessageRole::Assistant, QString()),
        };
        // Every message keeps its role, including a system entry, an assistant error text and an
        // empty assistant reply: 4 messages plus the prompt give 5.
        const QList<ChatMessage> converted = OpenAIMessageConverter::convert(history, QStringLiteral("Be brief."));
        QCOMPARE(converted.size(), 5);
        QStringList roles;
        for (const ChatMessage &m : converted)
            roles.append(ChatMessage::roleName(m.role));
        QCOMPARE(roles, (QStringList{"system", "user", "assistant", "system", "assistant"}));
        QCOMPARE(text(converted.at(2)), QStringLiteral("Error: status code 401 bad key"));
        QCOMPARE(text(converted.at(4)), QString());
    }

    void userText_data()
    {
        QTest::addColumn<Message>("input");
        QTest::addColumn<QString>("expected");
        // In both fields, & becomes &amp; and < becomes &lt;, while double and single quotes are
        // left as they are.
        const QString block1 = QStringLiteral(
            "<captured_text><source_app>A</source_app><content>x &lt; y &amp; z</content></captured_text>");
        const QString block2 = QStringLiteral(
            "<captured_text><source_app>B &amp; Co</source_app><content>\"q\" 'a'</content></captured_text>");

        QTest::newRow("captured text escaped")
            << message(MessageRole::User, QString(), {captured("A", "x < y & z")}) << block1;
        // Content and blocks are joined by a blank line each: hello, two line breaks, block1, two
        // line breaks, block2.
        QTest::newRow("content then two blocks")
            << message(MessageRole::User, "hello", {captured("A", "x < y & z"), captured("B & Co", "\"q\" 'a'")})
            << QStringLiteral("hello\n\n") + block1 + QStringLiteral("\n\n") + block2;
        QTest::newRow("spaces-only content is trimmed away")
            << message(MessageRole::User, "   ", {captured("A", "x < y & z")}) << block1;
        // Traced: "\n hi " loses its leading line break and space, but the space after hi stays,
        // so the text is "hi " followed by the blank line and the block.
        QTest::newRow("only the outer white space is trimmed")
            << message(MessageRole::User, "\n hi ", {captured("A", "x < y & z")})
            << QStringLiteral("hi \n\n") + block1;
        // Without captured text the content passes through untouched, including leading spaces and
        // the final line break.
        QTest::newRow("no captured text keeps white space")
            << message(MessageRole::User, "  hi  \n") << QStringLiteral("  hi  \n");
        // Escaping is not idempotent: the ampersand of an existing entity is escaped again.
        QTest::newRow("entities are escaped again")
            << message(MessageRole::User, QString(), {captured("A", "&amp;")})
            << QStringLiteral("<captured_text><source_app>A</source_app><content>&amp;amp;</content></captured_text>");
        // Assistant messages drop captured text and keep their content exactly, surrounding spaces
        // included.
        QTest::newRow("assistant sends its content only")
            << message(MessageRole::Assistant, " answer ", {captured("A", "x")}) << QStringLiteral(" answer ");
    }

    void userText()
    {
        QFETCH(Message, input);
        QFETCH(QString, expected);
        QCOMPARE(text(OpenAIMessageConverter::convertMessage(input)), expected);
    }

    void images()
    {
        const QByteArray jpeg1("\xFF\xD8\xFF\xE0 first", 10);
        const QByteArray jpeg2("\xFF\xD8\xFF\xE0 second?>", 13);
        const QString url1 = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg1.toBase64());
        const QString url2 = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg2.toBase64());

        // With images and no text, the parts list holds only image parts, one data URL per image
        // in order; no empty text part is added.
        const ChatMessage imagesOnly =
            OpenAIMessageConverter::convertMessage(message(MessageRole::User, QString(), {}, {image(jpeg1), image(jpeg2)}));
        QCOMPARE(std::get<Parts>(imagesOnly.content),
                 (Parts{ChatContentPart::imagePart(url1), ChatContentPart::imagePart(url2)}));

        // With text, a single text part holding the content and the escaped block comes before the
        // image part.
        const ChatMessage withText = OpenAIMessageConverter::convertMessage(
            message(MessageRole::User, QStringLiteral("look"), {captured("A", "<b>")}, {image(jpeg1)}));
        const QString expectedText =
            QStringLiteral("look\n\n<captured_text><source_app>A</source_app><content>&lt;b&gt;</content></captured_text>");
        QCOMPARE(std::get<Parts>(withText.content),
                 (Parts{ChatContentPart::textPart(expectedText), ChatContentPart::imagePart(url1)}));

        // In JSON an image part carries detail set to low next to its URL, and every object's keys
        // come out sorted.
        QCOMPARE(json(withText),
                 QByteArray("{\"content\":[{\"text\":\"look\\n\\n<captured_text><source_app>A</source_app>"
                            "<content>&lt;b&gt;</content></captured_text>\",\"type\":\"text\"},"
                            "{\"image_url\":{\"detail\":\"low\",\"url\":\"")
                     + url1.toLatin1() + "\"},\"type\":\"image_url\"}],\"role\":\"user\"}");
    }

    void escapeXML_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Only &, < and > are escaped; double and single quotes stay as typed.
        QTest::newRow("quotes stay") << "say \"hi\" & 'bye'" << "say \"hi\" &amp; 'bye'";
        QTest::newRow("nothing to escape") << "plain 'text'" << "plain 'text'";
        QTest::newRow("all three") << "<a & b>" << "&lt;a &amp; b&gt;";
        QTest::newRow("already escaped") << "&lt;" << "&amp;lt;";
    }

    void escapeXML()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(OpenAIMessageConverter::escapeXML(input), expected);
    }

    void backgroundConversionGivesTheSameResult()
    {
        const QList<Message> history{
            message(MessageRole::User, QStringLiteral("hi"), {captured("A", "t")}, {image("jpeg")}),
            message(MessageRole::Assistant, QStringLiteral("hello")),
        };
        // waitForFinished blocks until the worker is done, so result() is ready; comparing it with
        // the synchronous convert shows that running on another thread changes nothing.
        QFuture<QList<ChatMessage>> future = OpenAIMessageConverter::convertInBackground(history, QStringLiteral("p"));
        future.waitForFinished();
        QCOMPARE(future.result(), OpenAIMessageConverter::convert(history, QStringLiteral("p")));
    }
};

QTEST_GUILESS_MAIN(OpenAIMessageConverterTest)
#include "tst_OpenAIMessageConverter.moc"
