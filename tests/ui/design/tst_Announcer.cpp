// kivo-test-env: x11
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "engine/ChatViewModel.h"
#include "engine/SearchService.h"
#include "engine/UserDefaults.h"
#include "support/AtSpiEventLog.h"
#include "support/FakeProvider.h"
#include "ui/design/Announcer.h"
#include "ui/message/search/SearchBar.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/TestConnectionButton.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Before the application starts: Qt's bridge then serves the accessibility bus as it does for a reader.
const bool accessibilityAsked = (AtSpiEventLog::ensureAccessibility(), true);

// Builds a message with a fresh id and content only; the role stays at its default.
Message message(const QString &content)
{
    Message m;
    m.id = QUuid::createUuid();
    m.content = content;
    return m;
}

// A window with the find bar over a conversation of the given messages, shown.
struct FindWindow {
    // Gives each FindWindow its own settings file; it is declared before defaults because defaults
    // is built from its path.
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    // Declared after defaults because members are initialised in declaration order and it is built
    // from them.
    AppState appState{defaults};
    QWidget window;
    SearchBar *bar = nullptr;

    explicit FindWindow(const QList<Message> &messages)
    {
        auto *layout = new QVBoxLayout(&window);
        bar = new SearchBar(appState, &window);
        layout->addWidget(bar);
        layout->addStretch();
        // The messages go to the view model of the same appState the bar was given, so the bar
        // searches them.
        appState.chatAppState()->chatViewModel()->setMessages(messages);
        window.resize(400, 100);
        window.show();
    }
};

}

// What a screen reader's listener hears without the keyboard going anywhere: each announcement as a
// notification shown with its text, the same text twice in a row too; find's steps with the count and the
// matched line; a connection test's result.
class AnnouncerTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<AtSpiEventLog> m_log;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(accessibilityAsked);
        // Every test reads this log, so if it cannot start the whole case stops here.
        m_log = AtSpiEventLog::start();
        QVERIFY(m_log);
    }
    void cleanupTestCase() { m_log.reset(); }
    // Clearing before each test means every test sees only its own announcements.
    void init() { m_log->clear(); }

    void eachAnnouncementIsHeardWhereverTheKeyboardIs()
    {
        QWidget window;
        auto *field = new QLineEdit(&window);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // No announcer exists before the first announcement; one is made on demand for the window.
        QVERIFY(!Announcer::of(&window));
        Announcer::announce(field, QStringLiteral("Answer from test-model"));
        Announcer::announce(field, QStringLiteral("Answer from test-model"));
        Announcer::announce(field, QStringLiteral("Answer from another-model"));
        // An empty text is not heard: the expected list ends with the third call.
        Announcer::announce(field, QString());
        QTRY_COMPARE(m_log->announcements(),
                     (QStringList{QStringLiteral("Answer from test-model"), QStringLiteral("Answer from test-model"),
                                  QStringLiteral("Answer from another-model")}));
        // Announcing must not have moved the keyboard focus.
        QVERIFY(field->hasFocus());
        // One announcer per window, beneath everything, taking nothing from the pointer or the keyboard.
        Announcer *announcer = Announcer::of(&window);
        QVERIFY(announcer);
        QCOMPARE(window.findChildren<Announcer *>().size(), 1);
        QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
        QVERIFY(announcer->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void findStepsAreHeardWithTheirLine()
    {
        // Two messages match "ab" regardless of case; the first match is on the second line of its
        // message, and only that line is expected to be heard.
        FindWindow find({message(QStringLiteral("first line\nthe AB here")), message(QStringLiteral("x")),
                         message(QStringLiteral("ab again"))});
        QVERIFY(QTest::qWaitForWindowActive(&find.window));
        AppState &appState = find.appState;
        SearchBar *bar = find.bar;
        appState.showSearch();
        QTRY_VERIFY(bar->field()->hasFocus());
        SearchService &search = *appState.searchService();
        QTest::keyClicks(bar->field(), QStringLiteral("ab"));
        QTRY_COMPARE(m_log->announcements(), QStringList{QStringLiteral("1 of 2: the AB here")});
        // Return steps forward and Shift+Return steps back, each step heard with its place and
        // line.
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_COMPARE(m_log->announcements().value(1), QStringLiteral("2 of 2: ab again"));
        QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(m_log->announcements().value(2), QStringLiteral("1 of 2: the AB here"));
        // More text in the conversation with the same query and match says nothing.
        appState.chatAppState()->chatViewModel()->appendMessage(message(QStringLiteral("more ab")));
        QTRY_COMPARE(search.totalMatchCount(), 3);
        // A fixed wait, because a retrying check cannot show that an announcement never comes.
        QTest::qWait(200);
        QCOMPARE(m_log->announcements().size(), 3);
        // Appended to "ab", so the query becomes "abzz", which matches nothing.
        QTest::keyClicks(bar->field(), QStringLiteral("zz"));
        QTRY_COMPARE(m_log->announcements().value(3), QStringLiteral("No matches"));
        QVERIFY(bar->field()->hasFocus());
    }

    // A found line is heard as the rendered text shows it: no list marker, stars, brackets or address.
    void aFoundMarkdownLineIsHeardAsRendered()
    {
        // Both list items match "item"; the expected lines drop the list markers, the stars and
        // the link target.
        FindWindow find({message(
            QStringLiteral("- First item\n- Second item with *emphasis* and a [link](https://example.com/a/long/path)"))});
        QVERIFY(QTest::qWaitForWindowActive(&find.window));
        SearchBar *bar = find.bar;
        find.appState.showSearch();
        QTRY_VERIFY(bar->field()->hasFocus());
        QTest::keyClicks(bar->field(), QStringLiteral("item"));
        QTRY_COMPARE(m_log->announcements(), QStringList{QStringLiteral("1 of 2: First item")});
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_COMPARE(m_log->announcements().value(1), QStringLiteral("2 of 2: Second item with emphasis and a link"));
    }

    void aConnectionTestsResultIsHeard()
    {
        FakeProvider provider;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *tester = new ApiConnectionTester;
        layout->addWidget(tester);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Points the tester at the fake provider with a test key and model.
        tester->setInputs(QStringLiteral("sk-test"), provider.url(QStringLiteral("/v1")).toString(),
                          QStringLiteral("test-model"));
        // Each press takes the next queued answer: a success first, then a server error.
        provider.enqueue(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi"))));
        // Focused as if by Tab so that Space presses the button from the keyboard.
        tester->testButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tester->testButton(), Qt::Key_Space);
        QTRY_COMPARE(m_log->announcements(), QStringList{QStringLiteral("Connected")});
        provider.enqueue(FakeProvider::Answer::body(500, R"({"error":{"message":"overloaded"}})"));
        QTest::keyClick(tester->testButton(), Qt::Key_Space);
        QTRY_COMPARE(m_log->announcements().size(), 2);
        // The failure text puts the server's message after a fixed prefix; if the check fails, the
        // whole text is printed.
        QVERIFY2(m_log->announcements().last().startsWith(QStringLiteral("Failed: ")),
                 qPrintable(m_log->announcements().last()));
        QVERIFY(m_log->announcements().last().contains(QLatin1String("overloaded")));
    }
};

QTEST_MAIN(AnnouncerTest)
#include "tst_Announcer.moc"
