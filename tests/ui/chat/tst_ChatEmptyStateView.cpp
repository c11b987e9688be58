/*
 * Qt Test cases for ChatEmptyStateView, which switches between a no-provider state (title, symbol
 * and a settings button leading to the Providers tab) and a ready state holding a provider/model
 * card and a persona card. Each case gets a fresh ChatWindowFixture from init, and showView builds
 * the view from the fixture's app state, providers and personas inside a 300x480 top-level window.
 * cleanup destroys that window before the fixture, so the view never outlives the objects it was
 * built from. SettingsWatcher records the desired settings tab at each openSettings post, and the
 * two helpers synthesize hover and clicks.
 */
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "support/ChatWindowFixture.h"
#include "ui/chat/ChatEmptyStateView.h"
#include "ui/chat/PersonaInfoCard.h"
#include "ui/design/ProminentButton.h"
#include "ui/chat/ProviderModelCard.h"
#include "ui/design/IconButton.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts "OpenSettings" posts and notes the settings tab at each.
struct SettingsWatcher {
    // Receiver handed to addObserver; the callback captures this and appState, so both must stay
    // alive while posts can arrive.
    QObject context;
    // One entry per post, so the count shows how many times settings were opened and each entry
    // shows the tab asked for.
    QStringList tabs;

    explicit SettingsWatcher(AppState &appState)
    {
        NotificationCenter::defaultCenter().addObserver(&context, NotificationName::openSettings,
                                                        [this, &appState](const Notification &) {
                                                            // Read at the moment of the post, so it holds the
                                                            // tab the poster set just before posting.
                                                            tabs << appState.desiredSettingsTab();
                                                        });
    }
};

// Sends Enter straight to the widget, so hover handling runs without moving the real mouse cursor.
void sendEnter(QWidget *widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
}

void click(QWidget *widget)
{
    // Presses 4 px in from the right edge at half height; a 300x40 widget is clicked at (296, 20).
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() - 4, widget->height() / 2));
}

}

class ChatEmptyStateViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<QWidget> m_window;
    // Parented to m_window, which owns and deletes it.
    ChatEmptyStateView *m_view = nullptr;

    // Actions go on the top-level window so their shortcuts belong to it; waiting for activation
    // lets key clicks reach the window.
    void showView(const QList<QAction *> &windowActions = {})
    {
        m_window = std::make_unique<QWidget>();
        m_window->addActions(windowActions);
        auto *layout = new QVBoxLayout(m_window.get());
        m_view = new ChatEmptyStateView(m_f->appState, m_f->providers, m_f->chat.personas, m_window.get());
        layout->addWidget(m_view);
        m_window->resize(300, 480);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    SelectorManager &selector() { return *m_f->appState.selectorManager(); }

private Q_SLOTS:
    void init()
    {
        // A previous case may have set this key to true, and the frosted-glass case expects the
        // card to start with it off.
        UserDefaults::standard().remove(SettingsKeys::disableFrostedGlass);
        m_f = std::make_unique<ChatWindowFixture>();
    }
    void cleanup()
    {
        m_window.reset();
        m_f.reset();
    }

    void withoutAProviderItLeadsToTheProviderSettings()
    {
        // Starting from another tab proves the button sets Providers rather than reading a
        // leftover value.
        m_f->appState.setDesiredSettingsTab(QStringLiteral("Personas"));
        showView();
        QVERIFY(m_view->showsNoProviderState());
        QCOMPARE(m_view->titleText(), QStringLiteral("No Provider Configured"));
        QCOMPARE(m_view->subtitleText(), QStringLiteral("Configure a provider to start chatting"));
        QCOMPARE(m_view->symbolName(), QStringLiteral("server.rack"));
        QVERIFY(m_view->settingsButton()->isVisible());
        // In the no-provider state the cards may not exist at all, so either null or hidden
        // passes.
        QVERIFY(!m_view->providerCard() || !m_view->providerCard()->isVisible());
        QVERIFY(!m_view->personaCard() || !m_view->personaCard()->isVisible());

        // Created after showView so only the click's post is recorded.
        SettingsWatcher watcher(m_f->appState);
        QTest::mouseClick(m_view->settingsButton(), Qt::LeftButton);
        QCOMPARE(watcher.tabs, QStringList{QStringLiteral("Providers")});
    }

    // The view sends Ctrl+, to the Providers tab while no provider exists, even though the
    // window's own action holds the shortcut; exactly one entry shows the action fired once.
    void ctrlCommaOpensTheProviderSettingsOnce()
    {
        // The window's own Settings command holds the key, as in the application.
        QAction settings(QStringLiteral("Settings…"));
        settings.setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
        settings.setShortcutContext(Qt::ApplicationShortcut);
        QStringList tabsSeen;
        // Records the tab the action sees when it fires.
        connect(&settings, &QAction::triggered, this, [&] { tabsSeen << m_f->appState.desiredSettingsTab(); });
        m_f->appState.setDesiredSettingsTab(QStringLiteral("Personas"));
        showView({&settings});

        QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(tabsSeen, QStringList{QStringLiteral("Providers")});

        // With a provider the key is the ordinary Settings command again.
        m_f->addProvider();
        // Reset so the second entry shows the view no longer rewrites the tab once a provider
        // exists.
        m_f->appState.setDesiredSettingsTab(QStringLiteral("Personas"));
        QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(tabsSeen, (QStringList{QStringLiteral("Providers"), QStringLiteral("Personas")}));
    }

    // With no window action holding the key, the view posts openSettings itself; QTRY_COMPARE
    // polls because the post may come after the key event returns.
    void ctrlCommaWithoutASettingsCommand()
    {
        showView();
        SettingsWatcher watcher(m_f->appState);
        QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(watcher.tabs, QStringList{QStringLiteral("Providers")});
    }

    // Three rows: provider with list and selected model, provider with no model, and no provider
    // selected at all.
    void readyStateShowsTheCards_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QString>("model");
        QTest::newRow("provider and model") << true << QStringList{QStringLiteral("gpt-4o")} << "gpt-4o";
        QTest::newRow("no selected model") << true << QStringList() << QString();
        QTest::newRow("no selected provider") << false << QStringList() << QString();
    }
    void readyStateShowsTheCards()
    {
        QFETCH(bool, selected);
        QFETCH(QStringList, models);
        QFETCH(QString, model);
        m_f->addProvider(QStringLiteral("<b>Open</b> AI"), models,
                         model.isEmpty() ? std::nullopt : std::optional<QString>(model));
        if (!selected)
            m_f->providers.selectProvider(QUuid::createUuid());
        showView();
        QVERIFY(!m_view->showsNoProviderState());
        QCOMPARE(m_view->titleText(), QStringLiteral("Start a conversation"));
        QCOMPARE(m_view->subtitleText(), QStringLiteral("Type a message to begin chatting"));
        QCOMPARE(m_view->symbolName(), QStringLiteral("bubble.left.and.bubble.right"));
        QVERIFY(!m_view->settingsButton()->isVisible());
        // The provider card shows exactly when a provider is selected, while the persona card
        // shows in every ready row.
        QCOMPARE(m_view->providerCard()->isVisible(), selected);
        QVERIFY(m_view->personaCard()->isVisible());
        if (selected) {
            // Names from outside are shown as they are, never as markup.
            QCOMPARE(m_view->providerCard()->providerText(), QStringLiteral("<b>Open</b> AI"));
            // The model row appears only when a model is selected; its text is empty otherwise.
            QCOMPARE(m_view->providerCard()->showsModelRow(), !model.isEmpty());
            QCOMPARE(m_view->providerCard()->modelText(), model);
        }
    }

    // resetSelector between the two clicks keeps the persona check from passing on the state the
    // provider click left.
    void cardsOpenTheSelector()
    {
        m_f->addProvider();
        showView();
        click(m_view->providerCard());
        QVERIFY(selector().isModelSelectorVisible());
        QCOMPARE(selector().selectorMode(), SelectorMode::Models);
        selector().resetSelector();
        click(m_view->personaCard());
        QVERIFY(selector().isModelSelectorVisible());
        QCOMPARE(selector().selectorMode(), SelectorMode::Personas);
    }

    // The persona is stored as selected before the click, so the click must clear both the
    // in-memory selection and the stored key.
    void personaCardClearsThePersona()
    {
        m_f->addProvider();
        m_f->addPersona(QStringLiteral("Pirate"), true);
        showView();
        PersonaInfoCard *card = m_view->personaCard();
        QCOMPARE(card->personaText(), QStringLiteral("Pirate"));
        QVERIFY(card->showsClearButton());
        QCOMPARE(card->clearButton()->toolTip(), QStringLiteral("Clear persona"));
        QVERIFY(m_f->chat.defaults.string(SettingsKeys::selectedPersona));

        QTest::mouseClick(card->clearButton(), Qt::LeftButton);
        QVERIFY(!m_f->chat.personas.selectedPersona());
        QVERIFY(!m_f->chat.defaults.string(SettingsKeys::selectedPersona));
        QCOMPARE(card->personaText(), QStringLiteral("None"));
        QVERIFY(!card->showsClearButton());
        // The clear button does not open the selector.
        QVERIFY(!selector().isModelSelectorVisible());
    }

    void personaCardWithoutAPersonaHasNoClearButton()
    {
        // Built with no persona at all, the card still reads "None" and hides the clear button.
        PersonaInfoCard card;
        QCOMPARE(card.personaText(), QStringLiteral("None"));
        QVERIFY(!card.showsClearButton());
    }

    // The view updates while shown, with no rebuild, and the card text follows the newly added
    // provider.
    void stateFollowsTheProviderList()
    {
        m_f->addProvider();
        showView();
        QVERIFY(!m_view->showsNoProviderState());
        m_f->removeProviders();
        QVERIFY(m_view->showsNoProviderState());
        QVERIFY(m_view->settingsButton()->isVisible());
        m_f->addProvider(QStringLiteral("Second"));
        QVERIFY(!m_view->showsNoProviderState());
        QCOMPARE(m_view->providerCard()->providerText(), QStringLiteral("Second"));
    }

    // Writing the setting alone changes nothing; the card reads it again only on
    // opacitySettingsChanged. The expected fill alpha depends on the window colour: lightness
    // below 128 gives 0.3, otherwise 0.8, so lightness 40 expects 0.3 within 0.01.
    void cardFillFollowsTheFrostedGlassSetting()
    {
        ProviderModelCard card;
        QVERIFY(!card.disableFrostedGlass());
        UserDefaults::standard().setBool(SettingsKeys::disableFrostedGlass, true);
        QVERIFY(!card.disableFrostedGlass());
        NotificationCenter::defaultCenter().post(NotificationName::opacitySettingsChanged);
        QVERIFY(card.disableFrostedGlass());
        QVERIFY(card.fillColor().alpha() > 0);
        const float expected = card.palette().color(QPalette::Window).lightness() < 128 ? 0.3f : 0.8f;
        QVERIFY(qAbs(card.fillColor().alphaF() - expected) < 0.01f);
    }

    // Hovering doubles the border alpha, e.g. resting 0.15 becomes 0.3; QTRY_VERIFY polls because
    // the change need not be immediate.
    void hoverStrengthensTheBorder()
    {
        m_f->addProvider();
        showView();
        ProviderModelCard *card = m_view->providerCard();
        const qreal resting = card->borderColor().alphaF();
        sendEnter(card);
        QVERIFY(card->isHovered());
        QTRY_VERIFY(qAbs(card->borderColor().alphaF() - resting * 2) < 0.01);
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(m_view->personaCard()->clearButton()->cursor().shape(), Qt::PointingHandCursor);
    }
};

// QTEST_MAIN supplies the QApplication and main; the moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_MAIN(ChatEmptyStateViewTest)
#include "tst_ChatEmptyStateView.moc"
