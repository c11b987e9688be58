// kivo-test-env: x11
#include "engine/ChatStreamingController.h"
#include "support/AtSpiEventLog.h"
#include "support/ChatFixture.h"
#include "support/ChatWindowFixture.h"
#include "support/FocusVisibility.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/design/MessageIconButton.h"
#include "ui/message/MessageActionButtons.h"
#include "ui/message/MessageHeaderView.h"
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

// The objects that told the bus they took the keyboard, in order, each as a reader names it.
struct Focused {
    QAccessibleInterface *object = nullptr;
    QString name;
};

QList<Focused> focusedObjects(const AtSpiEventLog &log)
{
    QList<Focused> found;
    for (const AtSpiEventLog::Event &event : log.events()) {
        if (event.kind != QLatin1String("object:state-changed:focused") || event.detail1 != 1)
            continue;
        if (QAccessibleInterface *object = AtSpiEventLog::source(event))
            found.append({object, object->text(QAccessible::Name)});
    }
    return found;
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

        // An answer stopped halfway is heard as stopped, not as one that came whole.
        f.chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("The first half"), QStringLiteral(", then")}, 10));
        const qsizetype before = m_log->announcements().size();
        f.chat.send(QStringLiteral("go on"));
        QTRY_VERIFY_WITH_TIMEOUT(f.chat.last().content.startsWith(QLatin1String("The first half")), 15000);
        f.chat.viewModel.streaming().stopStreaming();
        QVERIFY(f.chat.last().wasTruncated);
        QTRY_COMPARE(m_log->announcements().mid(before), QStringList{QStringLiteral("Answer from test-model, stopped")});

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

    // After two answers a reader goes from the input to the conversation with one Shift+Tab and walks it
    // message by message: each message takes the keyboard as a list item of the conversation, named by who
    // wrote it, whose text is the message as rendered. Tab goes from a message into its own buttons and on
    // to the input; a sighted user sees which message has the keyboard.
    void aReaderWalksTheConversationMessageByMessage()
    {
        ChatWindowFixture f;
        f.addProvider();
        ChatView view(f.chat.viewModel, f.appState, f.providers, f.chat.personas);
        view.resize(300, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        f.chat.provider.enqueue(
            FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("The *first* answer, [with a link](https://example.com)."))}));
        f.chat.send(QStringLiteral("One?"));
        QTRY_VERIFY_WITH_TIMEOUT(f.chat.viewModel.messages().size() == 2 && !f.chat.viewModel.isProcessing(), 15000);
        f.chat.provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("- The **second** answer"))}));
        f.chat.send(QStringLiteral("Two?"));
        QTRY_VERIFY_WITH_TIMEOUT(f.chat.viewModel.messages().size() == 4 && !f.chat.viewModel.isProcessing(), 15000);
        const QList<MessageView *> rows = view.messageList()->rows();
        QCOMPARE(rows.size(), 4);
        for (MessageView *row : rows)
            QTRY_VERIFY(!row->content()->markdownView() || row->content()->markdownView()->isUpToDate());

        InputTextEditorView *editor = view.inputView()->editor();
        editor->setFocused(true);
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QWindow *window = view.windowHandle();
        m_log->clear();

        // With a reader listening, a key reaches the window once the reader has let it through: each key is
        // waited for by what it does.
        const auto press = [window](Qt::Key key, QWidget *to, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(window, key, modifiers);
            QTRY_COMPARE(QApplication::focusWidget(), to);
        };
        // One Shift+Tab: the last answer. Up to the first message (and no further), Down back, End and Home
        // to the ends.
        press(Qt::Key_Backtab, rows.at(3), Qt::ShiftModifier);
        press(Qt::Key_Up, rows.at(2));
        press(Qt::Key_Up, rows.at(1));
        press(Qt::Key_Up, rows.at(0));
        QTest::keyClick(window, Qt::Key_Up);
        press(Qt::Key_Down, rows.at(1));
        press(Qt::Key_End, rows.at(3));
        QTest::keyClick(window, Qt::Key_Down);
        press(Qt::Key_Home, rows.at(0));
        const QList<int> reached{3, 2, 1, 0, 1, 3, 0};
        QList<QString> heard;
        QTRY_VERIFY((heard.clear(), [&] {
            for (const Focused &focused : focusedObjects(*m_log))
                heard.append(focused.name);
            return heard.size() >= reached.size();
        }()));
        QList<QString> expected;
        for (const int row : reached)
            expected.append(row % 2 ? QStringLiteral("Answer from test-model") : QStringLiteral("Your message"));
        QCOMPARE(heard, expected);

        // Each is a list item of the conversation, with its whole text as rendered.
        const QStringList texts{QStringLiteral("One?"), QStringLiteral("The first answer, with a link."),
                                QStringLiteral("Two?"), QStringLiteral("The second answer")};
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.messageList());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Conversation"));
        QCOMPARE(list->childCount(), 4);
        QVERIFY(!list->child(4) && !list->child(-1));
        for (int i = 0; i < rows.size(); ++i) {
            QAccessibleInterface *item = QAccessible::queryAccessibleInterface(rows.at(i));
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->parent(), list);
            QCOMPARE(list->child(i), item);
            QCOMPARE(list->indexOfChild(item), i);
            QVERIFY(item->state().focusable);
            QVERIFY(item->textInterface());
            QCOMPARE(item->textInterface()->text(0, item->textInterface()->characterCount()), texts.at(i));
        }
        QVERIFY(QAccessible::queryAccessibleInterface(rows.at(0))->state().focused);

        // Tab from a message goes into its own buttons, then on to the input; Shift+Tab comes back to it.
        press(Qt::Key_End, rows.at(3));
        QList<QWidget *> buttons;
        for (QWidget *button : rows.at(3)->header()->actionButtons()->buttons())
            buttons.append(button);
        for (QWidget *button : std::as_const(buttons))
            press(Qt::Key_Tab, button);
        press(Qt::Key_Tab, editor);
        press(Qt::Key_Backtab, rows.at(3), Qt::ShiftModifier);
        // Up from one of its buttons goes to the message before.
        press(Qt::Key_Tab, buttons.first());
        press(Qt::Key_Up, rows.at(2));

        // Every stop shows that it has the keyboard, the messages too.
        const QImage without = rows.at(1)->grab().toImage();
        press(Qt::Key_Up, rows.at(1));
        QVERIFY(rows.at(1)->grab().toImage() != without);
        // Back from another window, the reader is still on that message.
        QWidget elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        elsewhere.hide();
        view.activateWindow();
        QTRY_VERIFY(view.isActiveWindow());
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), rows.at(1));
        const QStringList unseen = FocusVisibility::unseen(&view);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(u'\n')));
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
