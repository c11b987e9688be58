// kivo-test-env: x11
#include "engine/ChatStreamingController.h"
#include "support/AtSpiEventLog.h"
#include "support/ChatFixture.h"
#include "support/ChatWindowFixture.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/ChatView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageView.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/markdown/ResidentLayouts.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Before the application starts: Qt's bridge then serves the accessibility bus as soon as it is up, as it
// does for a screen reader.
const bool accessibilityAsked = (AtSpiEventLog::ensureAccessibility(), true);

// A text as a reader rebuilds it from an object's text events, starting empty; "deleted" counts the
// characters the events took away.
QString textFromEvents(const QList<AtSpiEventLog::Event> &events, qsizetype *deleted)
{
    QString text;
    *deleted = 0;
    for (const AtSpiEventLog::Event &event : events) {
        if (event.kind == QLatin1String("object:text-changed:insert")) {
            text.insert(event.detail1, event.data.toString());
        } else if (event.kind == QLatin1String("object:text-changed:delete")) {
            text.remove(event.detail1, event.detail2);
            *deleted += event.detail2;
        }
    }
    return text;
}

}

// With the accessibility bus up, as when a screen reader runs: a streaming answer's row tells what it
// adds as it grows, and the end of an answer, or its failure, is announced.
class MessageAccessibilityTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<AtSpiEventLog> m_log;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(accessibilityAsked);
        m_log = AtSpiEventLog::start();
        QVERIFY(m_log);
        QVERIFY(QAccessible::isActive());
    }
    void cleanupTestCase() { m_log.reset(); }

    void aStreamingAnswerTellsWhatItAddsAndIsAnnounced()
    {
        ChatWindowFixture f;
        f.addProvider();
        ChatView view(f.chat.viewModel, f.appState, f.providers, f.chat.personas);
        view.resize(300, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        f.chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("The "), QStringLiteral("answer "),
                                                         QStringLiteral("grows, "), QStringLiteral("then `ends`.")},
                                                        200)
                                    .end());
        m_log->clear();
        f.chat.send(QStringLiteral("question"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.chat.viewModel.isProcessing(), 15000);
        MessageView *answer = view.messageList()->rows().last();
        QTRY_VERIFY(answer->content()->markdownView() && answer->content()->markdownView()->isUpToDate());
        QCOMPARE(answer->accessibleText(), QStringLiteral("The answer grows, then ends."));
        QTRY_COMPARE(m_log->announcements(), QStringList{QStringLiteral("Answer from test-model")});

        // Told piece by piece as it grew, each piece added at the end: nothing taken away and told again.
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(answer);
        qsizetype deleted = 0;
        QTRY_COMPARE(textFromEvents(m_log->eventsOf(row), &deleted), answer->accessibleText());
        QCOMPARE(deleted, 0);
        const QList<AtSpiEventLog::Event> events = m_log->eventsOf(row);
        qsizetype inserts = 0;
        for (const AtSpiEventLog::Event &event : events)
            inserts += event.kind == QLatin1String("object:text-changed:insert");
        QVERIFY2(inserts >= 2, qPrintable(QString::number(inserts)));
        QCOMPARE(row->textInterface()->text(0, -1), answer->accessibleText());

        // The announcement comes from a notification, as the bus reports it.
        const QList<AtSpiEventLog::Event> &all = m_log->events();
        const auto shown = std::find_if(all.cbegin(), all.cend(), [](const AtSpiEventLog::Event &event) {
            QAccessibleInterface *source = AtSpiEventLog::source(event);
            return event.kind == QLatin1String("object:state-changed:showing") && source
                   && source->role() == QAccessible::Notification;
        });
        QVERIFY(shown != all.cend());
        QCOMPARE(m_log->roleName(*shown), QStringLiteral("notification"));

        // A failed answer is announced with its error; a stopped question with no answer is not.
        f.chat.provider.enqueue(FakeProvider::Answer::body(401, R"({"error":{"message":"bad key"}})"));
        m_log->clear();
        f.chat.send(QStringLiteral("again"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.chat.viewModel.isProcessing(), 15000);
        QVERIFY(f.chat.last().error);
        QTRY_COMPARE(m_log->announcements(), QStringList{f.chat.last().content});
        QVERIFY(f.chat.last().content.contains(QLatin1String("bad key")));

        f.chat.provider.enqueue(ChatFixture::silentFor(5000));
        m_log->clear();
        f.chat.send(QStringLiteral("never mind"));
        QTRY_VERIFY(f.chat.viewModel.isProcessing());
        f.chat.viewModel.streaming().stopStreaming();
        QVERIFY(!f.chat.viewModel.isProcessing());
        QTest::qWait(200);
        QCOMPARE(m_log->announcements(), QStringList());
    }

    // An assistive technology reads the parts off screen too: while it listens, layouts drawn long ago are
    // kept, however far over the cap, in the passes after as well.
    void layoutsDrawnLongAgoAreKeptWhileListened()
    {
        QVERIFY(QAccessible::isActive());
        ResidentLayouts layouts;
        layouts.setCapacity(1);
        std::vector<std::unique_ptr<QObject>> owners;
        int released = 0;
        for (int i = 0; i < 4; ++i) {
            owners.push_back(std::make_unique<QObject>());
            layouts.touch(owners.back().get(), [&released] {
                ++released;
                return true;
            });
        }
        QTRY_VERIFY(!layouts.isShrinking());
        QCOMPARE(released, 0);
        QCOMPARE(layouts.size(), 4);
    }

    // While a reader listens, an answer's code blocks off screen are made with their parts; a block given its
    // code without them (the reader came later) makes them once the reader asks what it holds.
    void codeOffScreenIsThereForTheReader()
    {
        MarkdownView view;
        view.resize(300, 200);
        QString text;
        for (int i = 0; i < 8; ++i)
            text += QStringLiteral("Step %1\n\n```python\nx = %1\n```\n\n").arg(i);
        view.setContent(text);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.isUpToDate());
        const QList<CodeBlockView *> blocks = view.findChildren<CodeBlockView *>();
        QCOMPARE(blocks.size(), 8);
        QVERIFY(std::all_of(blocks.cbegin(), blocks.cend(), [](const CodeBlockView *block) { return block->isBuilt(); }));

        CodeBlockView later;
        later.setCode(QStringLiteral("python"), QStringLiteral("y = 2"), false, false);
        QVERIFY(!later.isBuilt());
        QAccessibleInterface *block = QAccessible::queryAccessibleInterface(&later);
        QVERIFY(block && block->childCount() > 0);
        QVERIFY(later.isBuilt());
        // The code is among what the reader finds inside.
        QList<QAccessibleInterface *> found{block};
        QAccessibleInterface *code = nullptr;
        while (!found.isEmpty() && !code) {
            QAccessibleInterface *next = found.takeFirst();
            if (next->object() == later.content()->textPane())
                code = next;
            for (int i = 0; i < next->childCount(); ++i)
                found.append(next->child(i));
        }
        QVERIFY(code && code->textInterface());
        QCOMPARE(code->textInterface()->text(0, -1), QStringLiteral("y = 2"));
    }
};

QTEST_MAIN(MessageAccessibilityTest)
#include "tst_MessageAccessibility.moc"
