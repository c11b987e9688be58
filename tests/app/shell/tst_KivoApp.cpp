/*
 * Drives the whole application inside this one test process. initTestCase builds a single KivoApp,
 * launches it and waits for its main window to become active, and every later test reuses that app
 * together with the shared AppState, PersonaManager, NotificationCenter and UserDefaults. Keys go
 * through press, which reactivates the main window before typing, so a test that hid the window or
 * opened settings does not leave the next key with nowhere to go. Because all of this state is
 * shared, most tests put back what they changed, such as emptying the messages or closing the
 * selector and the find bar.
 */
#include "app/shell/AppCommands.h"
#include "app/shell/AppDelegate.h"
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/shell/KivoApp.h"
#include "app/state/TextCaptureService.h"
#include "app/shell/MainWindow.h"
#include "app/state/SelectorManager.h"
#include "app/shell/SettingsWindow.h"
#include "engine/ChatStreamingController.h"
#include "engine/ChatViewModel.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/SearchService.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "platform/AutostartEntry.h"
#include "support/FakeTextCaptureDesktop.h"
#include "ui/chat/ExportPanel.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/personas/PersonaListView.h"
#include "ui/settings/personas/PersonaRowView.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts posts of one notification name: the constructor registers this object with the default
// center, and the observer adds one to posts for each post of that name delivered to it.
class Recorder : public QObject {
public:
    explicit Recorder(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &) { ++posts; });
    }
    int posts = 0;
};

// Each call gets a fresh random id and the current time, so two messages with the same text still
// differ by id, which lets the regenerate test tell the kept question from a new one.
Message message(MessageRole role, const char *content)
{
    Message m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.content = QString::fromUtf8(content);
    m.timestamp = QDateTime::currentDateTime();
    return m;
}

// Only visible top-level widgets whose title matches exactly are counted, so a hidden main window
// yields an empty list.
QList<QWidget *> visibleWindowsTitled(const QString &title)
{
    QList<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title)
            windows.append(window);
    }
    return windows;
}

}

class KivoAppTest : public QObject {
    Q_OBJECT
private:
    // Made once in initTestCase and shared by every test below, so the order of the tests and
    // their clean-up matter.
    KivoApp *m_app = nullptr;
    AppState &state() { return AppState::shared(); }
    // The chat view model is reached through the chat app state, the same object the shortcuts act
    // on.
    ChatViewModel &chat() { return *state().chatAppState()->chatViewModel(); }
    MainWindow *window() { return m_app->mainWindow(); }

    // Returns false when the window system never reports the window active, so press fails instead
    // of typing into another window.
    bool activateMain()
    {
        window()->show();
        window()->activateWindow();
        return QTest::qWaitForWindowActive(window());
    }

    // A failed QVERIFY here returns only from press; the test is already recorded as failed but
    // goes on to its next line.
    void press(const QKeySequence &key)
    {
        QVERIFY(activateMain());
        QTest::keySequence(window(), key);
    }

private Q_SLOTS:
    // The application is set up before KivoApp is constructed, and launch shows the main window
    // that activateMain then waits for.
    void initTestCase()
    {
        KivoApp::setUpApplication();
        m_app = new KivoApp;
        m_app->launch();
        QVERIFY(activateMain());
    }

    void oneWindowTitledKivo()
    {
        QCOMPARE(visibleWindowsTitled(QStringLiteral("Kivo")).size(), 1);
        // The size equals the minimum size, so the window opens at its smallest allowed size.
        QCOMPARE(window()->size(), QSize(300, 480));
        QCOMPARE(window()->minimumSize(), QSize(300, 480));
        // The window buttons, named in a Linux desktop's words.
        const QList<std::pair<const char *, QString>> buttons{{"closeButton", QStringLiteral("Close")},
                                                              {"minimizeButton", QStringLiteral("Minimize")},
                                                              {"zoomButton", QStringLiteral("Maximize")}};
        // Each button is looked up by object name and must be visible, have a nonzero width and
        // carry the expected accessible name.
        for (const auto &[name, accessibleName] : buttons) {
            auto *button = window()->findChild<QWidget *>(QLatin1String(name));
            QVERIFY(button);
            QVERIFY(button->isVisible());
            QVERIFY(button->width() > 0);
            QCOMPARE(button->accessibleName(), accessibleName);
        }
    }

    // Collects every key from the actions of all widgets, deduplicated through a set because one
    // QAction can sit on several widgets, plus the QShortcuts that are direct children of a
    // widget. If Ctrl+N were bound both to an action and to a QShortcut, its count would be 2 and
    // the failure message would print that key. The final floor keeps the test from passing when
    // almost nothing was collected.
    void everyKeyIsBoundOnce()
    {
        QHash<QKeySequence, int> bindings;
        QSet<QAction *> actions;
        for (QWidget *widget : QApplication::allWidgets()) {
            for (QAction *action : widget->actions())
                actions.insert(action);
            for (QShortcut *shortcut : widget->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly))
                ++bindings[shortcut->key()];
        }
        for (QAction *action : std::as_const(actions)) {
            for (const QKeySequence &key : action->shortcuts())
                ++bindings[key];
        }
        for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key().toString()));
        QVERIFY(bindings.size() >= 13);
    }

    void everyCommandFiresOnceFromItsKey_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("New Chat") << "newChatAction" << QKeySequence(QStringLiteral("Ctrl+N"));
        QTest::newRow("Show Model Selector") << "showModelSelectorAction" << QKeySequence(QStringLiteral("Ctrl+K"));
        QTest::newRow("Show Persona Selector") << "showPersonaSelectorAction" << QKeySequence(QStringLiteral("Ctrl+P"));
        QTest::newRow("Add File") << "addFileAction" << QKeySequence(QStringLiteral("Ctrl+Shift+P"));
        QTest::newRow("Stop Streaming") << "stopStreamingAction" << QKeySequence(QStringLiteral("Ctrl+."));
        QTest::newRow("Regenerate") << "regenerateLastMessageAction" << QKeySequence(QStringLiteral("Ctrl+R"));
        QTest::newRow("Delete Last Pair") << "deleteLastMessagePairAction" << QKeySequence(QStringLiteral("Ctrl+D"));
        QTest::newRow("Clear Persona") << "clearPersonaAction" << QKeySequence(QStringLiteral("Ctrl+E"));
        QTest::newRow("Export Chat") << "exportChatAction" << QKeySequence(QStringLiteral("Ctrl+Shift+E"));
        QTest::newRow("Focus Text Input") << "focusTextInputAction" << QKeySequence(QStringLiteral("Ctrl+L"));
        QTest::newRow("Find in Chat") << "findInChatAction" << QKeySequence(QStringLiteral("Ctrl+F"));
    }

    // The action is found by object name among the commands, must also be added to the main window
    // so its shortcut works there, and must fire exactly once per key press. The selector is reset
    // afterwards because the Ctrl+K and Ctrl+P rows open it.
    void everyCommandFiresOnceFromItsKey()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, key);
        auto *command = m_app->commands()->findChild<QAction *>(action);
        QVERIFY(command);
        QVERIFY(window()->actions().contains(command));
        QSignalSpy triggered(command, &QAction::triggered);
        press(key);
        QCOMPARE(triggered.size(), 1);
        state().selectorManager()->resetSelector();
    }

    void commandsThatPost_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("notification");
        QTest::newRow("Stop Streaming") << QKeySequence(QStringLiteral("Ctrl+.")) << NotificationName::stopStreaming;
        QTest::newRow("Add File") << QKeySequence(QStringLiteral("Ctrl+Shift+P")) << NotificationName::selectPhoto;
        QTest::newRow("Focus Text Input") << QKeySequence(QStringLiteral("Ctrl+L")) << NotificationName::focusTextInput;
    }

    // Each key must post its notification exactly once; a second post from a duplicate binding
    // would make the count 2.
    void commandsThatPost()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, notification);
        Recorder recorder(notification);
        press(key);
        QCOMPARE(recorder.posts, 1);
    }

    // The persona key shows the same selector that the model key uses, switched to Personas mode.
    void selectorKeys()
    {
        SelectorManager *selector = state().selectorManager();
        selector->resetSelector();
        press(QKeySequence(QStringLiteral("Ctrl+P")));
        QVERIFY(selector->isModelSelectorVisible());
        QCOMPARE(selector->selectorMode(), SelectorMode::Personas);
        selector->resetSelector();
    }

    // QTRY_VERIFY retries, so the clearing may finish after the key event returns. The find bar
    // must also close and lose its query.
    void newChatClosesTheFindBarAndClearsTheConversation()
    {
        chat().setMessages({message(MessageRole::User, "q"), message(MessageRole::Assistant, "a")});
        SearchService *search = state().searchService();
        state().showSearch();
        QVERIFY(search->isSearchVisible());
        search->setSearchQuery(QStringLiteral("x"));
        press(QKeySequence(QStringLiteral("Ctrl+N")));
        QTRY_VERIFY(chat().messages().isEmpty());
        QVERIFY(!search->isSearchVisible());
        QCOMPARE(search->searchQuery(), QString());
    }

    // "hello" holds one "o" and the appended "world" holds another, which gives two messages and
    // two matches. Appending without another performSearch shows that the search follows the chat
    // at once, since the checks come without a wait.
    void theFindBarFollowsTheConversation()
    {
        chat().setMessages({message(MessageRole::User, "hello")});
        Recorder focus(NotificationName::focusSearchInput);
        press(QKeySequence(QStringLiteral("Ctrl+F")));
        SearchService *search = state().searchService();
        QVERIFY(search->isSearchVisible());
        QCOMPARE(focus.posts, 1);
        search->setSearchQuery(QStringLiteral("o"));
        search->performSearch();
        chat().appendMessage(message(MessageRole::Assistant, "world"));
        QCOMPARE(search->messages().size(), 2);
        QCOMPARE(search->totalMatchCount(), 2);
        state().hideSearch();
        chat().setMessages({});
    }

    // From q1, a1, q2, the regenerate key keeps q1 and replaces everything after it with one new
    // answer, leaving 2 messages. Comparing ids proves that the kept question is the original q1.
    void regenerateAnswersTheLastAnsweredQuestionAgain()
    {
        const Message question = message(MessageRole::User, "q1");
        chat().setMessages({question, message(MessageRole::Assistant, "a1"), message(MessageRole::User, "q2")});
        press(QKeySequence(QStringLiteral("Ctrl+R")));
        // No provider is configured, so the new answer says so.
        QTRY_COMPARE(chat().messages().size(), 2);
        QCOMPARE(chat().messages().first().id, question.id);
        QCOMPARE(chat().messages().last().role, MessageRole::Assistant);
        QCOMPARE(chat().messages().last().content, ChatStreamingController::notConfiguredText);
        chat().setMessages({});
    }

    // With a question and no answer there is nothing to regenerate; the short wait lets queued
    // work run before the count is checked to still be 1.
    void regenerateWithoutAnAnswerDoesNothing()
    {
        chat().setMessages({message(MessageRole::User, "q1")});
        press(QKeySequence(QStringLiteral("Ctrl+R")));
        QTest::qWait(50);
        QCOMPARE(chat().messages().size(), 1);
        chat().setMessages({});
    }

    // The first Ctrl+D only enters confirmation mode and keeps all 4 messages; the second removes
    // q2 and a2, so 2 messages remain and the last is a1.
    void deleteTwiceRemovesTheLastPair()
    {
        chat().setMessages({message(MessageRole::User, "q1"), message(MessageRole::Assistant, "a1"),
                            message(MessageRole::User, "q2"), message(MessageRole::Assistant, "a2")});
        press(QKeySequence(QStringLiteral("Ctrl+D")));
        QTRY_VERIFY(chat().isInDeletionConfirmationMode());
        QCOMPARE(chat().messages().size(), 4);
        press(QKeySequence(QStringLiteral("Ctrl+D")));
        QTRY_COMPARE(chat().messages().size(), 2);
        QCOMPARE(chat().messages().last().content, QStringLiteral("a1"));
        chat().setMessages({});
    }

    // An empty chat opens no folder dialog; with a conversation it opens one, and cancelling it
    // must set no error message.
    void exportAsksForAFolderOnlyForAConversation()
    {
        ExportPanel *panel = m_app->commands()->exportPanel();
        chat().setMessages({});
        press(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
        QTest::qWait(50);
        QVERIFY(!panel->dialog());

        chat().setMessages({message(MessageRole::User, "q"), message(MessageRole::Assistant, "a")});
        press(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
        QTRY_VERIFY(panel->dialog() && panel->dialog()->isVisible());
        panel->dialog()->reject();
        QTRY_VERIFY(!panel->dialog() || !panel->dialog()->isVisible());
        QCOMPARE(chat().errorMessage(), std::nullopt);
        chat().setMessages({});
    }

    // Clearing must drop the selection both in memory and in the saved setting.
    void clearPersonaForgetsTheSelection()
    {
        PersonaManager &personas = PersonaManager::shared();
        personas.addPersona(QStringLiteral("Pirate"), QStringLiteral("Speak like a pirate."));
        personas.setSelectedPersona(personas.personas().first());
        personas.saveSelectedPersona();
        QVERIFY(UserDefaults::standard().contains(SettingsKeys::selectedPersona));
        press(QKeySequence(QStringLiteral("Ctrl+E")));
        QVERIFY(!personas.selectedPersona());
        QVERIFY(!UserDefaults::standard().contains(SettingsKeys::selectedPersona));
    }

    // Once settings are open, changing the desired tab switches the open view at once. An
    // openSettings post with a string "tab" selects that page, updates the desired tab and saves
    // it as the last tab, while a non-string value such as 3 leaves the tab unchanged. Closing
    // settings must leave only the main Kivo window visible.
    void settingsOpenOnTheDesiredTab()
    {
        state().setDesiredSettingsTab(QStringLiteral("Hotkeys"));
        // With no provider the chat's empty state takes Ctrl+, to the providers page.
        press(QKeySequence(QStringLiteral("Ctrl+,")));
        SettingsWindow *settings = m_app->settingsWindow();
        QVERIFY(settings);
        QTRY_VERIFY(settings->isVisible());
        QVERIFY(settings->windowTitle() != QLatin1String("Kivo"));
        QCOMPARE(settings->settingsView()->selectedTab(), QStringLiteral("Providers"));
        state().setDesiredSettingsTab(QStringLiteral("Hotkeys"));
        QCOMPARE(settings->settingsView()->selectedTab(), QStringLiteral("Hotkeys"));

        NotificationCenter::defaultCenter().post(NotificationName::openSettings, {},
                                                 {{QStringLiteral("tab"), QStringLiteral("Updates")}});
        QCOMPARE(settings->settingsView()->selectedTab(), QStringLiteral("Updates"));
        QCOMPARE(state().desiredSettingsTab(), QStringLiteral("Updates"));
        QCOMPARE(UserDefaults::standard().string(SettingsKeys::lastSelectedSettingsTab), QStringLiteral("Updates"));

        NotificationCenter::defaultCenter().post(NotificationName::openSettings, {}, {{QStringLiteral("tab"), 3}});
        QCOMPARE(settings->settingsView()->selectedTab(), QStringLiteral("Updates"));

        settings->close();
        QVERIFY(!settings->isVisible());
        QCOMPARE(visibleWindowsTitled(QStringLiteral("Kivo")).size(), 1);
    }

    // The new persona is last in the list, so its row is the final index and showRow brings it
    // into view. A click 20 pixels in, at mid-height, must select it in the shared manager and
    // save its id as text. The persona is deleted afterwards.
    void thePersonasPageEditsTheChatsPersonas()
    {
        PersonaManager &personas = PersonaManager::shared();
        personas.addPersona(QStringLiteral("Settings Persona"), QStringLiteral("Chosen in the settings."));
        const Persona added = personas.personas().last();
        press(QKeySequence(QStringLiteral("Ctrl+,")));
        SettingsWindow *settings = m_app->settingsWindow();
        QTRY_VERIFY(settings->isVisible());
        state().setDesiredSettingsTab(QStringLiteral("Personas"));
        auto *page = qobject_cast<SystemPromptSettingsView *>(settings->settingsView()->page(QStringLiteral("Personas")));
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        PersonaRowView *row = page->list()->showRow(personas.personas().size() - 1);
        QVERIFY(row);
        QCOMPARE(row->persona(), added);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        // The store the chat reads when it starts an answer.
        QCOMPARE(personas.selectedPersona(), added);
        QCOMPARE(UserDefaults::standard().string(SettingsKeys::selectedPersona), Uuid::text(added.id));
        personas.deletePersona(added);
        settings->close();
    }

    // Two clicks create and then remove the autostart file. Next the file's folder is made
    // read-and-execute only, so writing the entry fails: the switch must stay off, the setting
    // false and no file present, and the delegate must show its message. Owner write access is
    // then restored.
    void theLaunchAtLoginSwitch()
    {
        press(QKeySequence(QStringLiteral("Ctrl+,")));
        SettingsWindow *settings = m_app->settingsWindow();
        QTRY_VERIFY(settings->isVisible());
        QWidget *page = settings->settingsView()->page(QStringLiteral("UI"));
        QVERIFY(page);
        auto *launchAtLogin = page->findChild<QCheckBox *>(QStringLiteral("launchAtLoginSwitch"));
        QVERIFY(launchAtLogin);
        const QString entry = AutostartEntry::defaultFilePath();

        launchAtLogin->click();
        QVERIFY(launchAtLogin->isChecked());
        QVERIFY(QFile::exists(entry));
        launchAtLogin->click();
        QVERIFY(!QFile::exists(entry));

        const QString folder = QFileInfo(entry).absolutePath();
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        launchAtLogin->click();
        QVERIFY(!launchAtLogin->isChecked());
        QVERIFY(!UserDefaults::standard().boolValue(SettingsKeys::launchAtLogin));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(m_app->delegate()->loginItemMessage());
        QTRY_VERIFY(m_app->delegate()->loginItemMessage()->isVisible());
        m_app->delegate()->loginItemMessage()->close();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        settings->close();
    }

    // close returns false because it is refused, yet the window is hidden, and the selector opened
    // just before is hidden with it. processEvents lets any queued quit run before checking that
    // aboutToQuit never fired.
    void closingTheMainWindowHidesTheApplication()
    {
        QVERIFY(activateMain());
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        state().selectorManager()->toggleModelSelector();
        QVERIFY(!window()->close());
        QVERIFY(!window()->isVisible());
        QVERIFY(!state().selectorManager()->isModelSelectorVisible());
        QCoreApplication::processEvents();
        QCOMPARE(quitting.size(), 0);
        QVERIFY(visibleWindowsTitled(QStringLiteral("Kivo")).isEmpty());
    }

    void theAccessibilityAlertOffersOnlyWhatItCanDo_data()
    {
        QTest::addColumn<bool>("settingsProgram");
        QTest::addColumn<QStringList>("buttons");
        // With a settings program the alert offers two buttons; without one it offers only OK.
        QTest::newRow("a settings program") << true << QStringList{"Open Accessibility Settings", "Cancel"};
        QTest::newRow("none") << false << QStringList{"OK"};
    }

    // The fake desktop reports no trust and a terminal in front, and the capture's alert request
    // is sent to KivoApp::showAccessibilityAlert. Both button lists are sorted so that only the
    // set of texts is compared. The result arrives later through the callback, which is why it
    // starts empty. The timeout is derived from the service's own wait constant.
    void theAccessibilityAlertOffersOnlyWhatItCanDo()
    {
        QFETCH(bool, settingsProgram);
        QFETCH(QStringList, buttons);
        // A capture that found nothing with the accessibility bus off asks through the alert.
        FakeTextCaptureDesktop desktop;
        desktop.trusted = false;
        desktop.settingsProgram = settingsProgram;
        desktop.front->terminal = true;
        TextCaptureService capture(desktop);
        QObject::connect(&capture, &TextCaptureService::permissionAlertRequested, &capture,
                         [&capture](const TextCaptureService::PermissionAlert &alert) {
                             KivoApp::showAccessibilityAlert(alert, &capture);
                         });
        std::optional<TextCaptureService::Result> result;
        QVERIFY(capture.captureSelectedText([&result](const TextCaptureService::Result &r) { result = r; }));
        const auto shownBox = []() -> QMessageBox * {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                    return box;
            }
            return nullptr;
        };
        QTRY_VERIFY(shownBox());
        QMessageBox *box = shownBox();
        QStringList texts;
        for (QAbstractButton *button : box->buttons())
            texts << button->text();
        std::sort(texts.begin(), texts.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(texts, buttons);
        QCOMPARE(box->defaultButton()->text(), settingsProgram ? QStringLiteral("Open Accessibility Settings") : QStringLiteral("OK"));
        QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
        // The settings open only through the button that says so; the capture then ends.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 2 * TextCaptureService::permissionWaitMs + 3000);
        // The settings program is opened once when the alert offered it and never otherwise.
        QCOMPARE(desktop.settingsOpened, settingsProgram ? 1 : 0);
    }

    void theCommandMenuListsEveryCommand()
    {
        QStringList titles;
        // Separators are skipped, so the titles must match this list in order, with the ellipsis
        // characters exactly as shown.
        for (QAction *action : window()->menuButton()->menu()->actions()) {
            if (!action->isSeparator())
                titles.append(action->text());
        }
        QCOMPARE(titles, (QStringList{"New Chat", "Show Model Selector", "Show Persona Selector", "Add File",
                                      "Stop Streaming", "Regenerate Last Message", "Delete Last Message Pair",
                                      "Clear Persona", "Export Chat…", "Focus Text Input", "Find in Chat",
                                      "Check for Updates…", "Settings…", "Quit Kivo"}));
        // No feed is configured in this build: checking is unavailable.
        QVERIFY(!m_app->commands()->checkForUpdates()->isEnabled());
    }
};

// QTEST_MAIN builds a QApplication here because QtWidgets is included, which the windows need.
QTEST_MAIN(KivoAppTest)
#include "tst_KivoApp.moc"
