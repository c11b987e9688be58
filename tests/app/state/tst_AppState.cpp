#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/KeyboardShortcutsManager.h"
#include "app/state/SelectorManager.h"
#include "app/state/TextCaptureManager.h"
#include "app/state/WindowManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
        QTest::newRow("absent") << QString() << "Providers";
        QTest::newRow("stored") << "Accessibility" << "Accessibility";
        QTest::newRow("any text") << "no such tab" << "no such tab";
    }

    void settingsTabComesFromTheDefaults()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        Fixture f;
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
        QCOMPARE(changed.size(), 0);
        QTRY_VERIFY(changed.size() >= 1);
        const qsizetype before = changed.size();
        state.searchService()->setSearchQuery(QStringLiteral("x"));
        QCOMPARE(changed.size(), before);
        QTRY_VERIFY(changed.size() > before);
    }

    void findInAnEmptyChatOnlyResetsTheSelector()
    {
        Fixture f;
        AppState state(f.defaults);
        state.selectorManager()->toggleModelSelector();
        state.showSearch();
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
        search->searchQueryChanged();
        state.hideSearch();
        QVERIFY(!search->isSearchVisible());
        QCOMPARE(search->searchQuery(), QString());
        QVERIFY(!search->hasPendingSearch());
        QCOMPARE(focusPosts, 1);
        state.hideSearch();
        QCOMPARE(focusPosts, 2);
    }
};

QTEST_MAIN(AppStateTest)
#include "tst_AppState.moc"
