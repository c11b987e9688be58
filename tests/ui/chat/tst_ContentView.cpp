/*
 * Tests the content view, which shows the chat view and a selector overlay driven by the selector
 * manager. Each test makes a fresh fixture and Recorder and logs the provider manager's and
 * selector manager's change signals as "provider", "model" and "visible=N", in order. The overlay
 * gets a factory that builds a plain stub widget and counts builds, so tests can see when a
 * selector is made without a real one. Cleanup destroys the view, then the recorder, then the
 * fixture.
 */
#include "app/state/ChatAppState.h"
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/Uuid.h"
#include "support/ChatWindowFixture.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/ContentView.h"
#include "ui/chat/SelectorOverlay.h"

#include <QTest>

namespace {

// Records the selectors built and every store change in order.
struct Recorder {
    // Connections are made with this object as context, so resetting the recorder disconnects them
    // before the fixture goes.
    QObject context;
    int built = 0;
    QStringList events;
};

}

class ContentViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<ContentView> m_view;

    SelectorManager &selector() { return *m_f->appState.selectorManager(); }

    void showView()
    {
        // Each call builds a new named stub parented to the overlay and bumps the build count.
        SelectorOverlay::SelectorFactory factory = [this](QWidget *parent) {
            ++m_recorder->built;
            auto *stub = new QWidget(parent);
            stub->setObjectName(QStringLiteral("selectorStub"));
            return stub;
        };
        m_view = std::make_unique<ContentView>(m_f->appState, m_f->providers, m_f->chat.personas, factory);
        m_view->resize(300, 480);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<ChatWindowFixture>();
        m_recorder = std::make_unique<Recorder>();
        connect(&m_f->providers, &ProviderConfigurationManager::selectedProviderIdChanged, &m_recorder->context,
                [this] { m_recorder->events << QStringLiteral("provider"); });
        // A providers change is logged as "model"; the model-choice test expects it right after
        // the provider change.
        connect(&m_f->providers, &ProviderConfigurationManager::providersChanged, &m_recorder->context,
                [this] { m_recorder->events << QStringLiteral("model"); });
        connect(&selector(), &SelectorManager::isModelSelectorVisibleChanged, &m_recorder->context, [this] {
            m_recorder->events << QStringLiteral("visible=%1").arg(selector().isModelSelectorVisible());
        });
    }
    void cleanup()
    {
        m_view.reset();
        m_recorder.reset();
        m_f.reset();
    }

    void chatViewShowsTheRootStatesConversation()
    {
        showView();
        QCOMPARE(&m_view->chatView()->viewModel(), m_f->appState.chatAppState()->chatViewModel());
        QCOMPARE(m_view->chatView()->geometry(), m_view->rect());
        // The backdrop behind the chat view is fully opaque.
        QCOMPARE(m_view->backdropColor().alpha(), 255);
    }

    void overlayFollowsTheSelectorState()
    {
        showView();
        QVERIFY(!m_view->selectorOverlay()->isVisible());
        selector().toggleModelSelector();
        QVERIFY(m_view->selectorOverlay()->isVisible());
        QCOMPARE(m_recorder->built, 1);
        // Presence reaches 1.0 over time, so this waits for it.
        QTRY_COMPARE(m_view->selectorOverlay()->presence(), 1.0);
        QWidget *selectorWidget = m_view->selectorOverlay()->selector();
        // The selector is inset by 10 pixels on every side of the view.
        QCOMPARE(selectorWidget->geometry(), m_view->rect().adjusted(10, 10, -10, -10));

        m_view->selectorOverlay()->hideSelector();
        QTRY_VERIFY(!m_view->selectorOverlay()->isVisible());
        QVERIFY(!m_view->selectorOverlay()->selector());
        // Hiding the selector leaves no last action recorded.
        QCOMPARE(selector().lastSelectorAction(), QString());

        // Every opening builds a fresh selector.
        QTest::qWait(300);
        // A second opening after a 300 ms pause must build a second stub, not reuse the first.
        selector().toggleModelSelector();
        QCOMPARE(m_recorder->built, 2);
        QVERIFY(m_view->selectorOverlay()->selector() != nullptr);
    }

    void clickOnTheDimmingOnlyAsksToDismiss()
    {
        showView();
        selector().toggleModelSelector();
        QTRY_COMPARE(m_view->selectorOverlay()->presence(), 1.0);
        int dismissals = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::dismissModelSelector,
                                                        [&](const Notification &) { ++dismissals; });
        // A click at (3, 3) lands on the dimming outside the inset selector and posts exactly one
        // dismiss notification.
        QTest::mouseClick(m_view->selectorOverlay(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(dismissals, 1);
        // Closing is the selector's own work.
        QVERIFY(selector().isModelSelectorVisible());
    }

    void pickingAModelStoresProviderThenModelThenHides()
    {
        const Provider first = m_f->addProvider(QStringLiteral("First"), {QStringLiteral("a")}, QStringLiteral("a"));
        Provider second = m_f->addProvider(QStringLiteral("Second"), {QStringLiteral("b"), QStringLiteral("c")},
                                           QStringLiteral("b"));
        m_f->providers.selectProvider(first.id);
        showView();
        selector().toggleModelSelector();
        m_recorder->events.clear();

        // Choosing the second provider's "c" model must log provider, then model, then hidden, and
        // only after this call returns.
        m_view->selectorOverlay()->applyModelChoice(second, QStringLiteral("c"));
        // Nothing happens before the selector's own handling has returned.
        QVERIFY(m_recorder->events.isEmpty());
        QTRY_COMPARE(m_recorder->events,
                     (QStringList{QStringLiteral("provider"), QStringLiteral("model"), QStringLiteral("visible=0")}));
        QCOMPARE(m_f->providers.selectedProvider()->selectedModel, QStringLiteral("c"));
        // The chosen provider's id is stored as Uuid text.
        QCOMPARE(m_f->chat.defaults.string(SettingsKeys::selectedProvider), Uuid::text(second.id));
    }

    void pickingNoPersonaRemovesTheStoredOne()
    {
        const Persona pirate = m_f->addPersona(QStringLiteral("Pirate"), false);
        showView();
        selector().showPersonaSelector();
        m_view->selectorOverlay()->applyPersonaChoice(pirate);
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QCOMPARE(m_f->chat.personas.selectedPersona()->id, pirate.id);
        QCOMPARE(m_f->chat.defaults.string(SettingsKeys::selectedPersona), Uuid::text(pirate.id));

        QTest::qWait(300);
        selector().showPersonaSelector();
        // Choosing no persona keeps the current one until a later turn, then clears it and removes
        // the stored key.
        m_view->selectorOverlay()->applyPersonaChoice(std::nullopt);
        QVERIFY(m_f->chat.personas.selectedPersona());
        QTRY_VERIFY(!m_f->chat.personas.selectedPersona());
        QVERIFY(!m_f->chat.defaults.string(SettingsKeys::selectedPersona));
    }

    void dismissHidesOnTheNextTurn()
    {
        showView();
        selector().toggleModelSelector();
        // Dismissing is deferred: the selector is still visible right after the call and hides on
        // a later turn.
        m_view->selectorOverlay()->dismissSelector();
        QVERIFY(selector().isModelSelectorVisible());
        QTRY_VERIFY(!selector().isModelSelectorVisible());
    }
};

QTEST_MAIN(ContentViewTest)
#include "tst_ContentView.moc"
