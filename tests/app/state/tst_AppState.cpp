/*
 * Checks the root application state built over a temporary settings file. The cases cover which
 * settings tab it opens first and how its child managers point back to it and to its one window
 * manager. They also check that member changes reach AppState::changed only on a later turn of the
 * event loop. Finally they cover how showing and hiding find-in-chat treat the model selector, the
 * search state and the text-input focus request. Each case builds its own Fixture, so no settings
 * carry over from one to the next.
 */
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/KeyboardShortcutsManager.h"
#include "app/state/SelectorManager.h"
#include "app/state/TextCaptureManager.h"
#include "app/state/WindowManager.h"
#include "engine/ChatViewModel.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// root comes first so the settings file lies in a live temporary directory.
struct Fixture {
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(QStringLiteral("Kivo.conf"))};
};

}

class AppStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsTabComesFromTheDefaults_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // With nothing stored, the tab falls back to Providers.
        QTest::newRow("absent") << QString() << "Providers";
        QTest::newRow("stored") << "Accessibility" << "Accessibility";
        // Any stored string is returned as it is, without a check that it names a real tab.
        QTest::newRow("any text") << "no such tab" << "no such tab";
    }

    void settingsTabComesFromTheDefaults()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        Fixture f;
        // Only the absent row, whose value is a null QString, skips storing a value.
        if (!stored.isNull())
            f.defaults.setString(SettingsKeys::lastSelectedSettingsTab, stored);
        AppState state(f.defaults);
        QCOMPARE(state.desiredSettingsTab(), expected);
    }

    void wiresTheBackReferences()
    {
        Fixture f;
        AppState state(f.defaults);
        QCOMPARE(state.chatAppState()->parentAppState(), &state);
        QCOMPARE(state.chatAppState()->textCaptureManager()->windowManager(), state.windowManager());
        QCOMPARE(state.keyboardShortcutsManager()->appState(), &state);
        QCOMPARE(state.keyboardShortcutsManager()->windowManager(), state.windowManager());
        QVERIFY(!state.searchService()->isSearchVisible());
    }

    void memberChangesAreAnnouncedOnTheNextTurn()
    {
        Fixture f;
        AppState state(f.defaults);
        QSignalSpy changed(&state, &AppState::changed);
        state.selectorManager()->toggleModelSelector();
        // The count is zero right after the change because the announcement comes later; QTRY lets
        // the event loop run.
        QCOMPARE(changed.size(), 0);
        QTRY_VERIFY(changed.size() >= 1);
        const qsizetype before = changed.size();
        state.searchService()->setSearchQuery(QStringLiteral("x"));
        // The same holds for the search service: nothing at once, then a signal on a later turn.
        QCOMPARE(changed.size(), before);
        QTRY_VERIFY(changed.size() > before);
    }

    void findInAnEmptyChatOnlyResetsTheSelector()
    {
        Fixture f;
        AppState state(f.defaults);
        state.selectorManager()->toggleModelSelector();
        state.showSearch();
        // With no messages, showSearch only closes the model selector and clears its last action,
        // and the search stays hidden.
        QVERIFY(!state.selectorManager()->isModelSelectorVisible());
        QCOMPARE(state.selectorManager()->lastSelectorAction(), QString());
        QVERIFY(!state.searchService()->isSearchVisible());
    }

    void hideSearchClearsAndReturnsTheFocus()
    {
        Fixture f;
        AppState state(f.defaults);
        QObject observer;
        int focusPosts = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::focusTextInput,
                                                        [&](const Notification &) { ++focusPosts; });
        SearchService *search = state.searchService();
        search->setSearchVisible(true);
        search->setSearchQuery(QStringLiteral("x"));
        // This leaves a search pending, so the check below shows that hideSearch drops it.
        search->searchQueryChanged();
        state.hideSearch();
        QVERIFY(!search->isSearchVisible());
        QCOMPARE(search->searchQuery(), QString());
        QVERIFY(!search->hasPendingSearch());
        QCOMPARE(focusPosts, 1);
        // A second hide, with search already closed, still posts the focus request.
        state.hideSearch();
        QCOMPARE(focusPosts, 2);
    }

    // Find in chat follows an answer as it streams in: text that arrives while a query is typed is found.
    void findInChatFollowsAStreamingAnswer()
    {
        Fixture f;
        AppState state(f.defaults);
        ChatViewModel *chat = state.chatAppState()->chatViewModel();
        // Index 0 is the user's question, and index 1 is the assistant answer that keeps growing.
        for (const auto &[role, content] : {std::pair(MessageRole::User, QStringLiteral("Where is the kiwi?")),
                                           std::pair(MessageRole::Assistant, QStringLiteral("Looking"))}) {
            Message message;
            message.id = QUuid::createUuid();
            message.role = role;
            message.content = content;
            chat->appendMessage(message);
        }
        state.showSearch();
        SearchService *search = state.searchService();
        QVERIFY(search->isSearchVisible());
        search->setSearchQuery(QStringLiteral("kiwi"));
        search->performSearch();
        // At first only the question holds "kiwi", so there is one match.
        QTRY_COMPARE(search->totalMatchCount(), 1);

        // Appending two more "kiwi" to the answer raises the count to 3 without another
        // performSearch call.
        chat->updateMessage(1, [](Message &message) { message.content += QStringLiteral(": a kiwi, and another kiwi"); });
        QTRY_COMPARE(search->totalMatchCount(), 3);
        // The search service's copy of the answer follows the chat's.
        QCOMPARE(search->messages().at(1).content, chat->messages().at(1).content);
    }
};

QTEST_MAIN(AppStateTest)
#include "tst_AppState.moc"
