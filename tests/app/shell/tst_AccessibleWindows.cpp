// kivo-test-env: x11
// kivo-test-env: keyring
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/SelectorManager.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsWindow.h"
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "support/AccessibleTree.h"
#include "support/FocusVisibility.h"
#include "support/MenuItems.h"
#include "support/TestMessages.h"
#include "ui/design/ProminentButton.h"
#include "ui/message/search/SearchBar.h"
#include "ui/selector/ModelSelector.h"
#include "ui/settings/FlatComboBox.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/personas/PersonaEditView.h"
#include "ui/settings/personas/PersonaPageButton.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/EditProviderView.h"
#include "ui/settings/providers/ProviderCard.h"
#include "ui/settings/providers/ProviderConfigurationView.h"
#include "ui/settings/providers/ProviderTypePicker.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QTest>

namespace {

using TestMessages::message;

// The faults of every window on screen, each line led by the window's title.
QStringList faultsOfTheWindowsShown()
{
    QStringList all;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (const QString &fault : AccessibleTree::faults(window))
            all.append(window->windowTitle() + QStringLiteral(": ") + fault);
    }
    return all;
}

}

// A screen reader's view of every window a user opens on the way from the first launch to a chat with
// a provider and a persona: every control that takes the keyboard says what it is for, in plain text,
// and no description holds markup.
class AccessibleWindowsTest : public QObject {
    Q_OBJECT
private:
    KivoApp *m_app = nullptr;

    ChatViewModel &chat() { return *AppState::shared().chatAppState()->chatViewModel(); }
    MainWindow *window() { return m_app->mainWindow(); }
    SettingsView *settings() { return m_app->settingsWindow()->settingsView(); }

    // A click on the tab with that tag.
    void showTab(const QString &tag)
    {
        SettingsTabBar *bar = settings()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar->indexOfTag(tag)).center());
        QCOMPARE(settings()->selectedTab(), tag);
    }

    void expectNoFaults(const char *where)
    {
        QCoreApplication::processEvents();
        const QStringList faults = faultsOfTheWindowsShown();
        for (const QString &fault : faults)
            qWarning("%s: %s", where, qPrintable(fault));
        QVERIFY2(faults.isEmpty(), where);
        expectFocusSeen(where);
    }

    // The selector is shown and neither it nor its content is fading (a fade draws it translucent).
    bool selectorSettled()
    {
        auto *shown = window()->findChild<ModelSelector *>();
        if (!shown || !shown->isVisible())
            return false;
        QList<QWidget *> widgets = shown->findChildren<QWidget *>();
        widgets.append(shown);
        return std::none_of(widgets.cbegin(), widgets.cend(), [](const QWidget *widget) {
            return qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()) != nullptr;
        });
    }

    // Every control Tab reaches in the active window shows that it has the keyboard.
    void expectFocusSeen(const char *where)
    {
        QWidget *active = QApplication::activeWindow();
        QVERIFY2(active, where);
        const QStringList unseen = FocusVisibility::unseen(active);
        for (const QString &control : unseen)
            qWarning("%s: focus not seen on %s", where, qPrintable(control));
        QVERIFY2(unseen.isEmpty(), where);
    }

private Q_SLOTS:
    void initTestCase()
    {
        KivoApp::setUpApplication();
        m_app = new KivoApp;
        m_app->launch();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanupTestCase() { delete m_app; }

    void theChatWindow()
    {
        expectNoFaults("first launch, no provider");

        // A base URL long enough for the provider card to cut it (its full text goes to a tool tip).
        const Provider provider{QUuid::createUuid(), QStringLiteral("Local"),
                                QStringLiteral("http://127.0.0.1:9/v1/a/path/long/enough/to/be/cut/in/the/card"),
                                true, {QStringLiteral("test-model"), QStringLiteral("other-model")},
                                QStringLiteral("test-model")};
        bool added = false;
        QObject context;
        ProviderConfigurationManager::shared().addProvider(provider, QStringLiteral("sk-test"), &context,
                                                           [&](const std::optional<QString> &) { added = true; });
        QTRY_VERIFY(added);
        ProviderConfigurationManager::shared().selectProvider(provider.id);
        PersonaManager &personas = PersonaManager::shared();
        personas.addPersona(QStringLiteral("Code Reviewer"), QStringLiteral("Review the code."));
        personas.setSelectedPersona(personas.personas().constLast());
        expectNoFaults("empty chat with a provider and a persona");

        // The answer names its persona with a tag that Tab reaches.
        Message answer = message(MessageRole::Assistant,
                                 QStringLiteral("Here:\n\n```python\nprint('ready')\n```\n\nDone."));
        answer.personaId = personas.personas().constLast().id;
        chat().setMessages({message(MessageRole::User, QStringLiteral("Show me code")), answer});
        expectNoFaults("a conversation under the persona bar");

        AppState::shared().showSearch();
        // Looked at once it has slid in whole.
        QTRY_VERIFY_WITH_TIMEOUT(window()->findChild<SearchBar *>()
                                     && window()->findChild<SearchBar *>()->visibleRegion()
                                            == QRegion(window()->findChild<SearchBar *>()->rect()),
                                 10000);
        expectNoFaults("the find bar");
        AppState::shared().hideSearch();

        SelectorManager *selector = AppState::shared().selectorManager();
        selector->toggleModelSelector();
        QTRY_VERIFY(selector->isModelSelectorVisible());
        // Looked at once it has faded in, as a user sees it.
        QTRY_VERIFY_WITH_TIMEOUT(selectorSettled(), 10000);
        expectNoFaults("the selector's models");
        selector->showPersonaSelector();
        QTRY_COMPARE(selector->selectorMode(), SelectorMode::Personas);
        QTRY_VERIFY_WITH_TIMEOUT(selectorSettled(), 10000);
        expectNoFaults("the selector's personas");
        selector->resetSelector();
    }

    void theSettingsWindowAndItsSheets()
    {
        m_app->openSettings();
        QTRY_VERIFY(m_app->settingsWindow() && m_app->settingsWindow()->isVisible());
        for (const SettingsView::Tab &tab : SettingsView::tabs()) {
            showTab(tab.tag);
            expectNoFaults(qPrintable(tab.label));
        }

        // The tab bar is named after what it is for and holds the seven tabs, nothing else.
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(settings()->tabBar());
        QCOMPARE(bar->role(), QAccessible::PageTabList);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Settings pages"));
        QCOMPARE(bar->childCount(), SettingsView::tabs().size());
        for (int i = 0; i < bar->childCount(); ++i) {
            QAccessibleInterface *tab = bar->child(i);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), SettingsView::tabs().at(i).label);
            QCOMPARE(tab->state().selected, SettingsView::tabs().at(i).tag == settings()->selectedTab());
        }
        for (QAccessibleInterface *node : AccessibleTree::descendants(QAccessible::queryAccessibleInterface(
                 m_app->settingsWindow()))) {
            const QString name = node->text(QAccessible::Name);
            QVERIFY2(!name.startsWith(QLatin1String("Scroll ")), qPrintable(AccessibleTree::describe(node)));
        }

        // Combo boxes are named after what they choose; the choice is their value, and the selected item of
        // their one child, the list of choices.
        showTab(QStringLiteral("UI"));
        const QList<FlatComboBox *> boxes = settings()->findChildren<FlatComboBox *>();
        QVERIFY(!boxes.isEmpty());
        for (FlatComboBox *box : boxes) {
            QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(box);
            QCOMPARE(combo->role(), QAccessible::ComboBox);
            QCOMPARE(combo->text(QAccessible::Name), box->accessibleName());
            QVERIFY(combo->text(QAccessible::Name) != box->currentText());
            QCOMPARE(combo->text(QAccessible::Value), box->currentText());
            QCOMPARE(combo->childCount(), 1);
            QCOMPARE(combo->child(0)->object(), box->view());
            QCOMPARE(combo->indexOfChild(combo->child(0)), 0);
        }

        showTab(QStringLiteral("Providers"));
        auto *providers = qobject_cast<ProviderConfigurationView *>(settings()->page(QStringLiteral("Providers")));
        QVERIFY(providers);
        ProviderCard *card = providers->cards().first();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
        expectNoFaults("a provider card expanded");
        MenuItems::trigger(card->makeMenu(), QStringLiteral("Edit"));
        QTRY_VERIFY(providers->editProviderSheet());
        expectNoFaults("Edit Provider");
        providers->editProviderSheet()->reject();
        QTRY_VERIFY(!providers->editProviderSheet());
        MenuItems::trigger(card->makeMenu(), QStringLiteral("Delete"));
        QTRY_VERIFY(providers->deleteAlert());
        expectNoFaults("Delete Provider");
        providers->deleteAlert()->reject();
        QTRY_VERIFY(!providers->deleteAlert());
        QTest::mouseClick(providers->addProviderButton(), Qt::LeftButton);
        QTRY_VERIFY(providers->addProviderSheet());
        providers->addProviderSheet()->typePicker()->choose(ProviderTypePicker::custom);
        expectNoFaults("Add Provider, custom");
        providers->addProviderSheet()->reject();

        showTab(QStringLiteral("Personas"));
        auto *personas = qobject_cast<SystemPromptSettingsView *>(settings()->page(QStringLiteral("Personas")));
        QVERIFY(personas);
        QTest::mouseClick(personas->addButton(), Qt::LeftButton);
        QTRY_VERIFY(personas->editorSheet());
        expectNoFaults("New Persona");
        personas->editorSheet()->reject();
    }
};

QTEST_MAIN(AccessibleWindowsTest)
#include "tst_AccessibleWindows.moc"
