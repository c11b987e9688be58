// kivo-test-env: x11
#include "support/ChatFixture.h"
#include "support/ChatWindowFixture.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/ChatView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageView.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/markdown/ResidentLayouts.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Set before the application starts: Qt's bridge then serves the accessibility bus as soon as it is up,
// as it does for a screen reader.
const bool accessibilityAlwaysOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

// The text updates the application sent for message rows, in order.
QList<QPair<QObject *, QString>> textUpdates;

void recordUpdate(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextUpdated && qobject_cast<MessageView *>(event->object()))
        textUpdates.append({event->object(), static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted()});
}

}

// With the accessibility bus up, as when a screen reader runs, a streaming answer's row tells
// assistive technologies each new text it shows.
class MessageAccessibilityTest : public QObject {
    Q_OBJECT
private:
    QProcess m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(accessibilityAlwaysOn);
        m_bus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
        QAccessible::installUpdateHandler(recordUpdate);
    }
    void cleanupTestCase()
    {
        QAccessible::installUpdateHandler(nullptr);
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void aStreamingAnswerUpdatesItsAccessibleText()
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
        textUpdates.clear();
        f.chat.send(QStringLiteral("question"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.chat.viewModel.isProcessing(), 15000);
        MessageView *answer = view.messageList()->rows().last();
        QTRY_VERIFY(answer->content()->markdownView() && answer->content()->markdownView()->isUpToDate());
        QCOMPARE(answer->accessibleText(), QStringLiteral("The answer grows, then ends."));

        QStringList texts;
        for (const auto &[object, text] : std::as_const(textUpdates)) {
            if (object == answer)
                texts.append(text);
        }
        // Told as it grew, each time something new, ending with what the row shows.
        QVERIFY2(texts.size() >= 2, qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(texts.last(), answer->accessibleText());
        for (qsizetype i = 1; i < texts.size(); ++i)
            QVERIFY(texts.at(i) != texts.at(i - 1));
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(answer);
        QCOMPARE(row->textInterface()->text(0, -1), texts.last());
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
};

QTEST_MAIN(MessageAccessibilityTest)
#include "tst_MessageAccessibility.moc"
