/*
 * Checks how a PlainMessageRow presents one message against a ChatFixture's view model: which
 * author label it picks, the ellipsis it shows for an answer that has not started, and how its
 * height follows its text and width. The row is built from a Message value and refreshed with
 * setMessage, so each check hands it a new or changed message and reads it again.
 */
#include "engine/ChatViewModel.h"
#include "support/ChatFixture.h"
#include "ui/chat/PlainMessageRow.h"

#include <QTest>

namespace {

// Gives every test message a fresh id; the model defaults to empty, which is the case where the
// row has no model name to show.
Message message(MessageRole role, const QString &content, const QString &model = {})
{
    Message m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.content = content;
    m.modelName = model;
    return m;
}

}

class PlainMessageRowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void authorNamesTheSpeaker_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("author");
        QTest::newRow("user") << int(MessageRole::User) << QString() << "You";
        // authorText is expected to return the model name unchanged, tags included.
        QTest::newRow("answer with its model") << int(MessageRole::Assistant) << "<i>gpt-4o</i>" << "<i>gpt-4o</i>";
        QTest::newRow("answer, model unknown") << int(MessageRole::Assistant) << QString() << "Assistant";
    }
    void authorNamesTheSpeaker()
    {
        QFETCH(int, role);
        QFETCH(QString, model);
        QFETCH(QString, author);
        ChatFixture f;
        PlainMessageRow row(message(MessageRole(role), QStringLiteral("text"), model), f.viewModel);
        QCOMPARE(row.authorText(), author);
    }

    void answerWaitsWithAnEllipsisWhileItHasNotStarted()
    {
        ChatFixture f;
        // The stream is slow, so when the row is built the answer has no text yet and the row must
        // show the ellipsis.
        f.provider.enqueue(ChatFixture::slowStream({QStringLiteral("Hi")}, 300).end());
        f.send(QStringLiteral("hello"));
        PlainMessageRow row(f.last(), f.viewModel);
        QCOMPARE(row.shownText(), QStringLiteral("…"));
        QTRY_VERIFY(!f.viewModel.isProcessing());
        // The row keeps the Message it was built from, so it has to be handed the finished one
        // before it can show the streamed text.
        row.setMessage(f.last());
        QCOMPARE(row.shownText(), QStringLiteral("Hi"));
    }

    void growsWithItsText()
    {
        ChatFixture f;
        Message m = message(MessageRole::Assistant, QStringLiteral("One line"));
        PlainMessageRow row(m, f.viewModel);
        const int oneLine = row.heightForWidth(300);
        m.content += QStringLiteral("\nand a second paragraph that is long enough to wrap at this width, twice over "
                                    "when the row is narrow");
        row.setMessage(m);
        const int grown = row.heightForWidth(300);
        QVERIFY(grown > oneLine);
        QVERIFY(row.heightForWidth(120) > grown);
        // Asking again at the same width gives the same height, so the result depends only on the
        // text and the width.
        QCOMPARE(row.heightForWidth(300), grown);
    }
};

QTEST_MAIN(PlainMessageRowTest)
#include "tst_PlainMessageRow.moc"
