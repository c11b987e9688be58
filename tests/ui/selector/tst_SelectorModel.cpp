/*
 * Tests SelectorModel, the filterable list behind the model and persona selector. Each test builds
 * a fresh ChatWindowFixture and its stores, opens the selector through SelectorManager in one
 * mode, then builds a SelectorModel over the fixture's app state, providers and personas. A
 * Journal records, in arrival order, the model's pick and dismiss signals together with the focus,
 * settings and dismiss notifications posted on the default NotificationCenter, so tests can check
 * both what happened and in which order. Search text is debounced, so type() and QTRY_COMPARE wait
 * for the filter to apply instead of reading it at once.
 */
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "support/ChatWindowFixture.h"
#include "support/SelectorStores.h"
#include "ui/selector/SelectorModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Everything the selector hands out, in order: picks, dismissals and the notifications it posts.
struct Journal {
    // Owner of the notification observers registered in the constructor.
    QObject context;
    QStringList events;

    explicit Journal(AppState &appState)
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        for (const QString &name : {NotificationName::focusTextInput, NotificationName::openSettings,
                                    NotificationName::dismissModelSelector}) {
            // The lambda keeps a reference to appState, so the fixture must outlive the journal;
            // cleanup() resets the journal before the fixture. For openSettings the settings tab
            // requested at that moment is appended, giving entries such as
            // "openSettings:Personas".
            center.addObserver(&context, name, [this, name, &appState](const Notification &) {
                events << (name == NotificationName::openSettings ? name + QLatin1Char(':') + appState.desiredSettingsTab()
                                                                  : name);
            });
        }
    }

    void listen(SelectorModel &model)
    {
        // Each connection uses the model as its context, so when open() replaces the model its
        // connections go with it and a journal never hears two models.
        QObject::connect(&model, &SelectorModel::modelSelected, &model, [this](const Provider &provider, const QString &name) {
            events << QStringLiteral("model:%1/%2").arg(provider.name, name);
        });
        QObject::connect(&model, &SelectorModel::personaSelected, &model, [this](const std::optional<Persona> &persona) {
            events << QStringLiteral("persona:%1").arg(persona ? persona->name : QStringLiteral("none"));
        });
        QObject::connect(&model, &SelectorModel::dismissed, &model, [this] { events << QStringLiteral("dismiss"); });
    }
};

// Model rows in display order; provider headers are not rows and do not appear.
QStringList rowNames(const SelectorModel &model)
{
    QStringList names;
    for (const SelectorModel::ModelRow &row : model.flattenedModels())
        names << row.model;
    return names;
}

QStringList providerNames(const SelectorModel &model)
{
    QStringList names;
    for (const SelectorModel::ProviderModels &pair : model.filteredProviders())
        names << pair.provider.name;
    return names;
}

// Persona rows as shown: the optional None row first, then the matching personas, so indexes here
// match selectedIndex() and clickPersona().
QStringList personaRows(const SelectorModel &model)
{
    QStringList names;
    if (model.shouldShowNoneOption())
        names << QStringLiteral("None");
    for (const Persona &persona : model.filteredPersonas())
        names << persona.name;
    return names;
}

}

class SelectorModelTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<SelectorModel> m_model;
    Provider m_openAI;
    Provider m_proxy;

    SelectorManager &selector() { return *m_f->appState.selectorManager(); }

    // Fills the fixture's stores; the OpenAI and proxy providers are kept so tests can refer to
    // their ids later.
    void standardStores(bool withPersonas = true)
    {
        const SelectorStores stores(*m_f, withPersonas);
        m_openAI = stores.openAI;
        m_proxy = stores.proxy;
    }

    SelectorModel &open(SelectorMode mode)
    {
        // Reset first so each open starts from a fresh selector, then put it in the wanted mode
        // before the model is built, since the model reads the mode from the app state.
        selector().resetSelector();
        if (mode == SelectorMode::Models)
            selector().toggleModelSelector();
        else
            selector().showPersonaSelector();
        // Assigning destroys any earlier model, so a test that opens twice only drives and hears
        // the newest one.
        m_model = std::make_unique<SelectorModel>(m_f->appState, m_f->providers, m_f->chat.personas);
        m_journal->listen(*m_model);
        return *m_model;
    }

    // Types text and waits for the filter to follow it.
    void type(const QString &text)
    {
        m_model->setSearchText(text);
        // Polls the event loop until the debounce timer has applied the text, failing after
        // QTRY_COMPARE's timeout.
        QTRY_COMPARE(m_model->debouncedSearchText(), text);
    }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<ChatWindowFixture>();
        m_journal = std::make_unique<Journal>(m_f->appState);
    }
    void cleanup()
    {
        // Model and journal are built from the fixture's state, so both are destroyed before the
        // fixture.
        m_model.reset();
        m_journal.reset();
        m_f.reset();
    }

    void modelFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("providers");
        QTest::addColumn<QStringList>("rows");
        // The four providers in store order; Local Ollama has no models.
        const QString all = QStringLiteral("OpenAI,OpenRouter,Local Ollama,My Proxy");
        // Unfiltered: every provider header, including one without models, and all eight model
        // rows.
        QTest::newRow("empty query keeps a provider without models")
            << "" << all.split(',')
            << QStringLiteral("gpt-4o,gpt-4o-mini,o3,openai/gpt-4.1,anthropic/claude-sonnet-4,meta/llama-3,GPT-5,"
                              "mistral-large")
                   .split(',');
        // Case-insensitive match on model names: o3 and llama drop out, GPT-5 stays.
        QTest::newRow("model names, any case")
            << "gpt" << QStringLiteral("OpenAI,OpenRouter,My Proxy").split(',')
            << QStringLiteral("gpt-4o,gpt-4o-mini,openai/gpt-4.1,GPT-5").split(',');
        QTest::newRow("upper-case query") << "GPT" << QStringLiteral("OpenAI,OpenRouter,My Proxy").split(',')
                                          << QStringLiteral("gpt-4o,gpt-4o-mini,openai/gpt-4.1,GPT-5").split(',');
        // A match on the provider name keeps all of that provider's models, even ones that do not
        // contain the query.
        QTest::newRow("provider name keeps all its models")
            << "proxy" << QStringList{QStringLiteral("My Proxy")}
            << QStringLiteral("GPT-5,mistral-large").split(',');
        // OpenAI matches by name and keeps o3; OpenRouter matches only through its model
        // openai/gpt-4.1, so its other models drop out.
        QTest::newRow("provider name or model name")
            << "openai" << QStringLiteral("OpenAI,OpenRouter").split(',')
            << QStringLiteral("gpt-4o,gpt-4o-mini,o3,openai/gpt-4.1").split(',');
        QTest::newRow("matching provider without models is a bare header")
            << "local" << QStringList{QStringLiteral("Local Ollama")} << QStringList();
        QTest::newRow("nothing") << "zzz" << QStringList() << QStringList();
        // The trailing space is part of the query, so "gpt " matches nothing, not even "gpt-4o".
        QTest::newRow("a space is not trimmed") << "gpt " << QStringList() << QStringList();
    }

    void modelFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, providers);
        QFETCH(QStringList, rows);
        standardStores();
        SelectorModel &model = open(SelectorMode::Models);
        // The empty row checks the unfiltered state as first opened, without typing.
        if (!query.isEmpty())
            type(query);
        QCOMPARE(providerNames(model), providers);
        QCOMPARE(rowNames(model), rows);
        // rowCount counts model rows only: for "local" it is 0 while a header is still shown.
        QCOMPARE(model.rowCount(), rows.size());
        // isEmpty follows the headers, not the rows, so a bare header keeps the model non-empty.
        QCOMPARE(model.isEmpty(), providers.isEmpty());
        // In Models mode no personas are listed.
        QVERIFY(model.filteredPersonas().isEmpty());
    }

    void rowNumbersSkipProvidersWithoutNames()
    {
        const Provider a = ChatWindowFixture::makeProvider(QStringLiteral("A"), false, {QStringLiteral("x"), QStringLiteral("y")});
        const Provider b = ChatWindowFixture::makeProvider(QStringLiteral("B"), false, {});
        const Provider c = ChatWindowFixture::makeProvider(QStringLiteral("C"), false, {QStringLiteral("y"), QStringLiteral("z")});
        const QList<SelectorModel::ProviderModels> list{{a, a.models}, {b, {}}, {c, c.models}};
        // Rows are counted across providers: A gives x=0 and y=1, B gives none, so C's y is 2 and
        // z is 3.
        QCOMPARE(SelectorModel::flatIndexOfModel(c.id, QStringLiteral("y"), list), 2);
        QCOMPARE(SelectorModel::flatIndexOfModel(c.id, QStringLiteral("z"), list), 3);
        // Exact, case-sensitive names; anything missing is row 0.
        QCOMPARE(SelectorModel::flatIndexOfModel(c.id, QStringLiteral("Z"), list), 0);
        // B has an empty list, so its y is not found, even though A and C both have a y.
        QCOMPARE(SelectorModel::flatIndexOfModel(b.id, QStringLiteral("y"), list), 0);
        QCOMPARE(SelectorModel::flatIndexOfModel(std::nullopt, QStringLiteral("y"), list), 0);
        QCOMPARE(SelectorModel::flatIndexOfModel(c.id, std::nullopt, list), 0);
        // Four rows: two from A, none from B, two from C.
        QCOMPARE(SelectorModel::flattenModels(list).size(), 4);
    }

    void openingHighlightsTheModelInUse()
    {
        standardStores();
        // Row 1 is the model in use of the active provider.
        QCOMPARE(open(SelectorMode::Models).selectedIndex(), 1);

        // The selected model of a provider that is not the active one does not count.
        m_f->setProviders(m_f->providers.providers(), m_proxy.id);
        // With the proxy active, or no active provider, the highlight falls back to row 0.
        QCOMPARE(open(SelectorMode::Models).selectedIndex(), 0);
        m_f->setProviders(m_f->providers.providers(), std::nullopt);
        QCOMPARE(open(SelectorMode::Models).selectedIndex(), 0);
    }

    void typingKeepsTheModelInUseThenPicksWithReturn()
    {
        standardStores();
        SelectorModel &model = open(SelectorMode::Models);
        type(QStringLiteral("gpt"));
        // gpt-4o-mini is row 1 both unfiltered and under "gpt", so the highlight stays on the
        // model in use through the filter.
        QCOMPARE(model.selectedIndex(), 1);
        QVERIFY(model.handleKey(Qt::Key_Down, {}));
        QVERIFY(model.handleKey(Qt::Key_Down, {}));
        // Down twice from 1 reaches 3, GPT-5, the last of the four matching rows.
        QCOMPARE(model.selectedIndex(), 3);
        // Clamped, no wrap-around.
        model.moveSelection(+1);
        QCOMPARE(model.selectedIndex(), 3);
        // Keypad Enter is handled like Return.
        QVERIFY(model.handleKey(Qt::Key_Enter, Qt::KeypadModifier));
        // One pick per selector, however often Return arrives before the host closes it.
        model.selectCurrentItem();
        QCOMPARE(m_journal->events,
                 (QStringList{QStringLiteral("model:My Proxy/GPT-5"), NotificationName::focusTextInput}));

        // The model in use filtered out: the first row.
        SelectorModel &again = open(SelectorMode::Models);
        type(QStringLiteral("mistral"));
        // Only mistral-large is left and the model in use is not among the rows, so the highlight
        // starts at 0; moving up then stays clamped at 0.
        QCOMPARE(again.selectedIndex(), 0);
        again.moveSelection(-1);
        QCOMPARE(again.selectedIndex(), 0);
    }

    void filteringWaitsForThePauseClearingDoesNot()
    {
        standardStores();
        SelectorModel &model = open(SelectorMode::Models);
        QSignalSpy filtered(&model, &SelectorModel::debouncedSearchTextChanged);
        // Three edits 50 ms apart, none of which may be applied before the pause that follows the
        // last.
        for (const char *text : {"g", "gp", "gpt"}) {
            model.setSearchText(QString::fromLatin1(text));
            QTest::qWait(50);
        }
        QVERIFY(filtered.isEmpty());
        // Still the eight unfiltered rows while the filter waits.
        QCOMPARE(rowNames(model).size(), 8);
        // A single change carries the final text; "g" and "gp" are never applied on their own.
        QTRY_COMPARE(filtered.size(), 1);
        QCOMPARE(model.debouncedSearchText(), QStringLiteral("gpt"));

        type(QStringLiteral("zzz"));
        QVERIFY(model.isEmpty());
        model.setSearchText(QString());
        // Clearing applies at once, with no wait, and the highlight returns to the model in use.
        QVERIFY(!model.isEmpty());
        QCOMPARE(model.selectedIndex(), 1);

        // A tab switch while a filter is pending clears both texts and nothing late follows.
        model.setSearchText(QStringLiteral("o3"));
        model.switchMode(SelectorMode::Personas);
        QCOMPARE(model.searchText(), QString());
        QTest::qWait(SelectorModel::debounceMilliseconds + 100);
        QCOMPARE(model.debouncedSearchText(), QString());
        // None plus the three stored personas, unfiltered.
        QCOMPARE(personaRows(model).size(), 4);
    }

    void personaRowsAndInitialRow_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("initial");
        // Unfiltered, the persona in use, Code Reviewer, is highlighted at row 2.
        QTest::newRow("all, the persona in use") << "" << QStringLiteral("None,Translator,Code Reviewer,Zen Monk").split(',') << 2;
        // With a query, the first matching persona after None is highlighted, even though the
        // persona in use still matches.
        QTest::newRow("first match") << "o" << QStringLiteral("None,Translator,Code Reviewer,Zen Monk").split(',') << 1;
        // None is shown while the query is part of "None", ignoring case: "on" keeps it and Zen
        // Monk, so Zen Monk starts at 1.
        QTest::newRow("part of none") << "on" << QStringLiteral("None,Zen Monk").split(',') << 1;
        QTest::newRow("None alone") << "no" << QStringList{QStringLiteral("None")} << 0;
        QTest::newRow("not part of none") << "code" << QStringList{QStringLiteral("Code Reviewer")} << 0;
        // With no row at all the highlight is -1.
        QTest::newRow("nothing") << "xyz" << QStringList() << -1;
        QTest::newRow("longer than none") << "nonexistent" << QStringList() << -1;
    }

    void personaRowsAndInitialRow()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        QFETCH(int, initial);
        standardStores();
        SelectorModel &model = open(SelectorMode::Personas);
        if (!query.isEmpty())
            type(query);
        QCOMPARE(personaRows(model), rows);
        QCOMPARE(model.selectedIndex(), initial);
        QCOMPARE(model.isEmpty(), rows.isEmpty());
        // In Personas mode no providers are listed.
        QVERIFY(model.filteredProviders().isEmpty());
        if (rows.isEmpty()) {
            // No row: the keys do nothing.
            model.moveSelection(+1);
            model.selectCurrentItem();
            QCOMPARE(model.selectedIndex(), -1);
            QVERIFY(m_journal->events.isEmpty());
        }
    }

    void personaPicks()
    {
        standardStores();
        SelectorModel &model = open(SelectorMode::Personas);
        // Three moves up from row 2 stop at 0, the None row.
        model.moveSelection(-1);
        model.moveSelection(-1);
        model.moveSelection(-1);
        QCOMPARE(model.selectedIndex(), 0);
        model.selectCurrentItem();
        // Picking the None row reports no persona and hands focus back to the text input.
        QCOMPARE(m_journal->events, (QStringList{QStringLiteral("persona:none"), NotificationName::focusTextInput}));

        m_journal->events.clear();
        SelectorModel &clicked = open(SelectorMode::Personas);
        type(QStringLiteral("on"));
        // The click index counts the None row: under "on" row 1 is Zen Monk, and clicking also
        // moves the highlight there.
        clicked.clickPersona(1);
        QCOMPARE(clicked.selectedIndex(), 1);
        QCOMPARE(m_journal->events, (QStringList{QStringLiteral("persona:Zen Monk"), NotificationName::focusTextInput}));
    }

    void noPersonaOffersTheCreateRow()
    {
        // No personas at all, so any query leaves the create row as the only row.
        standardStores(false);
        SelectorModel &model = open(SelectorMode::Personas);
        type(QStringLiteral("xyz"));
        QVERIFY(model.showsCreateRow());
        QVERIFY(!model.isEmpty());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.selectedIndex(), 0);
        // Return on the create row is handled by the model and starts creating a persona.
        QVERIFY(model.handleKey(Qt::Key_Return, {}));
        // Dismissed and focus handed back at once; the settings open on the next turn.
        QCOMPARE(m_journal->events, (QStringList{QStringLiteral("dismiss"), NotificationName::focusTextInput}));
        // The settings request arrives after the dismissal, as a third event.
        QTRY_COMPARE(m_journal->events.size(), 3);
        QCOMPARE(m_journal->events.last(), NotificationName::openSettings + QStringLiteral(":Personas"));

        m_journal->events.clear();
        SelectorModel &clicked = open(SelectorMode::Personas);
        // A click posts nothing synchronously, unlike Return.
        clicked.clickCreatePersona();
        QVERIFY(m_journal->events.isEmpty());
        // The selector answers its own dismissal.
        QTRY_COMPARE(m_journal->events,
                     (QStringList{NotificationName::openSettings + QStringLiteral(":Personas"),
                                  NotificationName::dismissModelSelector, QStringLiteral("dismiss"),
                                  NotificationName::focusTextInput}));
    }

    void gearOpensTheTabsSettingsPage()
    {
        standardStores();
        open(SelectorMode::Models).openSettingsForMode();
        // The gear of the Models tab asks for the Providers settings tab, after dismissal and
        // focus.
        QTRY_COMPARE(m_journal->events, (QStringList{QStringLiteral("dismiss"), NotificationName::focusTextInput,
                                                     NotificationName::openSettings + QStringLiteral(":Providers")}));
        m_journal->events.clear();
        open(SelectorMode::Personas).openSettingsForMode();
        QTRY_COMPARE(m_journal->events.size(), 3);
        // The Personas tab's gear asks for the Personas settings tab.
        QCOMPARE(m_journal->events.last(), NotificationName::openSettings + QStringLiteral(":Personas"));
    }

    void keysAndNotifications()
    {
        standardStores();
        SelectorModel &model = open(SelectorMode::Models);
        QSignalSpy aboutToChange(&model, &SelectorModel::modeAboutToChange);
        // Plain P and Ctrl+Shift+P are not handled, and the mode does not change.
        QVERIFY(!model.handleKey(Qt::Key_P, {}));
        QVERIFY(!model.handleKey(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));
        QCOMPARE(model.selectorMode(), SelectorMode::Models);
        // Ctrl+P switches to Personas in the SelectorManager, animates left to right and
        // highlights the persona in use at row 2.
        QVERIFY(model.handleKey(Qt::Key_P, Qt::ControlModifier));
        QCOMPARE(selector().selectorMode(), SelectorMode::Personas);
        QCOMPARE(model.animationDirection(), SelectorModel::AnimationDirection::leftToRight);
        QCOMPARE(model.selectedIndex(), 2);
        // The tab already shown: nothing.
        QVERIFY(model.handleKey(Qt::Key_P, Qt::ControlModifier));
        // A second Ctrl+P is still handled but does not start another mode change.
        QCOMPARE(aboutToChange.size(), 1);

        // The switch notifications change mode too; going back to Models animates right to left
        // and highlights the model in use at row 1.
        NotificationCenter::defaultCenter().post(NotificationName::switchToModels);
        QCOMPARE(model.selectorMode(), SelectorMode::Models);
        QCOMPARE(model.animationDirection(), SelectorModel::AnimationDirection::rightToLeft);
        QCOMPARE(model.selectedIndex(), 1);
        NotificationCenter::defaultCenter().post(NotificationName::switchToPersonas);
        QCOMPARE(model.selectorMode(), SelectorMode::Personas);

        // Escape dismisses without posting dismissModelSelector, so only dismiss and focus are
        // recorded for it.
        QVERIFY(model.handleKey(Qt::Key_Escape, {}));
        // A posted dismissal is answered by the model: it is followed by another dismiss and
        // focus.
        NotificationCenter::defaultCenter().post(NotificationName::dismissModelSelector);
        QCOMPARE(m_journal->events, (QStringList{QStringLiteral("dismiss"), NotificationName::focusTextInput,
                                                 NotificationName::dismissModelSelector, QStringLiteral("dismiss"),
                                                 NotificationName::focusTextInput}));
    }

    void storeChangesWhileOpen()
    {
        standardStores();
        SelectorModel &models = open(SelectorMode::Models);
        models.moveSelection(+1);
        // A change of the providers redraws but keeps the highlighted row.
        m_f->providers.addModel(m_openAI.id, QStringLiteral("gpt-4.1"));
        QCOMPARE(rowNames(models).size(), 9);
        // The highlighted row stays at 2 while the row count grows from 8 to 9.
        QCOMPARE(models.selectedIndex(), 2);

        SelectorModel &personas = open(SelectorMode::Personas);
        personas.moveSelection(+1);
        // From the persona in use at 2 one step down reaches Zen Monk at 3.
        QCOMPARE(personas.selectedIndex(), 3);
        // A new persona in use moves the highlight to it.
        m_f->chat.personas.setSelectedPersona(m_f->chat.personas.personas().constFirst());
        // The first stored persona is Translator, row 1 after None, and the highlight follows it.
        QCOMPARE(personas.selectedIndex(), 1);
    }
};

QTEST_MAIN(SelectorModelTest)
#include "tst_SelectorModel.moc"
