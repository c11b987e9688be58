/*
 * These tests drive a SearchBar placed in a window above a line edit of its own, over a chat of
 * three messages, and check what the bar shows and does. They cover visibility and focus, the
 * match counter, stepping with Return, Shift+Return and the buttons with wrap-around, and how
 * Escape and the clear and close buttons empty the query. Each test builds a fresh Window whose
 * AppState keeps its settings in a temporary directory. It opens the search through the app state,
 * types with simulated key clicks, and waits until the search service has no pending search before
 * reading the counter.
 */
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "engine/ChatViewModel.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"
#include "engine/UserDefaults.h"
#include "ui/design/MessageIconButton.h"
#include "ui/message/search/SearchBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Each message gets a new random id and the given text; its other fields keep their defaults.
Message message(const QString &content)
{
    Message m;
    m.id = QUuid::createUuid();
    m.content = content;
    return m;
}

// The bar in a window with an input of its own, over a conversation with three "ab" and one "x".
struct Window {
    QTemporaryDir root;
    // Members initialize in declaration order, so root must come before defaults and defaults
    // before appState, since each initializer uses the one above it.
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
    AppState appState{defaults};
    QWidget window;
    QLineEdit *input = new QLineEdit(&window);
    SearchBar *bar = new SearchBar(appState, &window);
    // A reference into the service appState owns, so it is valid only while appState lives.
    SearchService &search = *appState.searchService();

    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        layout->addWidget(input);
        appState.chatAppState()->chatViewModel()->setMessages(
            {message(QStringLiteral("ab ab")), message(QStringLiteral("x")), message(QStringLiteral("AB"))});
        window.resize(400, 200);
        window.show();
        // The input holds the focus first, so open() can show that opening the search moves the
        // focus to the bar's field.
        input->setFocus();
    }

    bool open()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        appState.showSearch();
        // qWaitFor runs events until the field has focus, and gives false if it never gets it
        // within the default timeout.
        return QTest::qWaitFor([this] { return bar->field()->hasFocus(); });
    }

    // Types text and waits for its search.
    bool type(const QString &text)
    {
        QTest::keyClicks(bar->field(), text);
        // keyClicks sends one key per character; the search may run later, so the wait lasts until
        // none is pending.
        return QTest::qWaitFor([this] { return !search.hasPendingSearch(); });
    }

    // An empty string stands for a hidden counter, so tests treat hidden and empty alike.
    QString counter() const { return bar->counter()->isHidden() ? QString() : bar->counter()->text(); }
};

}

class SearchBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFocusedAndFollowsVisibility()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(w.bar->isHidden());
        QVERIFY(w.open());
        QVERIFY(!w.bar->isHidden());
        QCOMPARE(w.bar->field()->placeholderText(), QStringLiteral("Search messages..."));
        QVERIFY(w.counter().isEmpty());
        QVERIFY(!w.bar->previousButton()->isEnabled());
        QVERIFY(!w.bar->nextButton()->isEnabled());
        QCOMPARE(w.bar->clearButton()->reveal(), 0.0);

        // Asked again while shown, it takes the focus back.
        w.input->setFocus();
        QTRY_VERIFY(w.input->hasFocus());
        // Posted while the bar is already shown, the notification must pull the focus back from
        // the input.
        NotificationCenter::defaultCenter().post(NotificationName::focusSearchInput);
        QTRY_VERIFY(w.bar->field()->hasFocus());
    }

    void typingShowsThePosition()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.type(QStringLiteral("ab")));
        QCOMPARE(w.search.searchQuery(), QStringLiteral("ab"));
        // "ab ab" holds two matches and "AB" one, so there are three, and the first is current.
        QCOMPARE(w.counter(), QStringLiteral("1/3"));
        QCOMPARE(w.bar->clearButton()->reveal(), 1.0);
        QVERIFY(w.bar->nextButton()->isEnabled());
        // The field now reads "abc", which no message holds, so the counter hides and stepping is
        // disabled.
        QVERIFY(w.type(QStringLiteral("c")));
        QVERIFY(w.counter().isEmpty());
        QVERIFY(!w.bar->nextButton()->isEnabled());
    }

    void returnAndShiftReturnStepOnceWithWrapAround()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.type(QStringLiteral("ab")));
        QSignalSpy steps(&w.search, &SearchService::currentMatchIndexChanged);
        QSignalSpy returns(w.bar->field(), &QLineEdit::returnPressed);
        // Trace from 1/3: Return gives 2/3, Shift+Return gives 1/3, then wraps to 3/3,
        // Shift+keypad Enter gives 2/3, and two Returns give 3/3, then wrap to 1/3: six steps in
        // all.
        QTest::keyClick(w.bar->field(), Qt::Key_Return);
        QCOMPARE(w.counter(), QStringLiteral("2/3"));
        QTest::keyClick(w.bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w.counter(), QStringLiteral("1/3"));
        QTest::keyClick(w.bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w.counter(), QStringLiteral("3/3"));
        QTest::keyClick(w.bar->field(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QCOMPARE(w.counter(), QStringLiteral("2/3"));
        QTest::keyClick(w.bar->field(), Qt::Key_Return);
        QTest::keyClick(w.bar->field(), Qt::Key_Return);
        QCOMPARE(w.counter(), QStringLiteral("1/3"));
        QCOMPARE(steps.count(), 6);
        // No returnPressed means the bar takes the key before the line edit handles it.
        QCOMPARE(returns.count(), 0);

        // Held down, the key repeats and every repeat steps once.
        for (bool repeat : {false, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"), repeat);
            QApplication::sendEvent(w.bar->field(), &press);
        }
        // From 1/3, the press and its repeat each step back: 3/3, then 2/3.
        QCOMPARE(w.counter(), QStringLiteral("2/3"));
    }

    void stepButtons()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.type(QStringLiteral("ab")));
        w.bar->nextButton()->click();
        QCOMPARE(w.counter(), QStringLiteral("2/3"));
        w.bar->previousButton()->click();
        // From 2/3, two steps back give 1/3, then wrap to 3/3.
        w.bar->previousButton()->click();
        QCOMPARE(w.counter(), QStringLiteral("3/3"));
    }

    void escapeClearsThenCloses()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.type(QStringLiteral("ab")));
        bool inputAsked = false;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::focusTextInput,
                                                        [&](const Notification &) { inputAsked = true; });
        // The first Escape only clears the query, and the bar stays open with its focus; the
        // second closes it and asks for the text input's focus.
        QTest::keyClick(w.bar->field(), Qt::Key_Escape);
        QVERIFY(w.search.searchQuery().isEmpty());
        QVERIFY(w.bar->field()->text().isEmpty());
        QVERIFY(w.search.searchMatches().isEmpty());
        QVERIFY(!w.bar->isHidden());
        QVERIFY(w.bar->field()->hasFocus());
        QVERIFY(!inputAsked);

        QTest::keyClick(w.bar->field(), Qt::Key_Escape);
        QVERIFY(!w.search.isSearchVisible());
        QVERIFY(w.bar->isHidden());
        QVERIFY(inputAsked);
    }

    void clearAndCloseButtons()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.type(QStringLiteral("ab")));
        w.bar->clearButton()->click();
        QVERIFY(w.search.searchQuery().isEmpty());
        QVERIFY(w.counter().isEmpty());
        QCOMPARE(w.bar->clearButton()->reveal(), 0.0);
        // QTRY is used because the focus may come back only after events run.
        QTRY_VERIFY(w.bar->field()->hasFocus());
        QVERIFY(w.search.isSearchVisible());

        QVERIFY(w.type(QStringLiteral("x")));
        w.bar->closeButton()->click();
        QVERIFY(!w.search.isSearchVisible());
        QVERIFY(w.search.searchQuery().isEmpty());
        QVERIFY(w.bar->field()->text().isEmpty());
    }

    void anEmptiedFieldClearsTheMatchesAtOnce()
    {
        Window w;
        QVERIFY(w.open());
        QVERIFY(w.type(QStringLiteral("a")));
        QCOMPARE(w.counter(), QStringLiteral("1/3"));
        // Backspace empties the field, and the matches must be gone at once, with no search left
        // pending.
        QTest::keyClick(w.bar->field(), Qt::Key_Backspace);
        QVERIFY(!w.search.hasPendingSearch());
        QVERIFY(w.search.searchMatches().isEmpty());
        QVERIFY(w.counter().isEmpty());
    }
};

QTEST_MAIN(SearchBarTest)
#include "tst_SearchBar.moc"
