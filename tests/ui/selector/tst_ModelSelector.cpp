// kivo-test-env: x11
#include "app/shell/AppCommands.h"
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "support/ChatWindowFixture.h"
#include "support/SelectorStores.h"
#include "ui/chat/ContentView.h"
#include "ui/chat/SelectorOverlay.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/selector/ModelSelector.h"
#include "ui/selector/SelectorContentView.h"
#include "ui/selector/SelectorEmptyState.h"
#include "ui/selector/SelectorListCanvas.h"
#include "ui/selector/SelectorModel.h"
#include "ui/selector/SelectorModelsList.h"
#include "ui/selector/SelectorPersonasList.h"
#include "ui/selector/SelectorSearchField.h"
#include "ui/selector/SelectorTabButton.h"
#include "ui/selector/SelectorTabControl.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QThread>

namespace {

// The names of the list's rows (its list items), in order.
QStringList accessibleRowNames(QWidget *canvas)
{
    // Rows whose role is not ListItem, such as provider headers, are skipped, so only the rows
    // that can be picked are named.
    QStringList names;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(canvas);
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->role() == QAccessible::ListItem)
            names << list->child(i)->text(QAccessible::Name);
    }
    return names;
}

}

// init gives every test a fresh ChatWindowFixture. cleanup destroys the view, then the commands,
// then the fixture they both refer to.
class ModelSelectorTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<ContentView> m_view;
    // The custom proxy provider from the standard stores, kept so tests can compare the picked
    // provider's id against it.
    Provider m_proxy;

    SelectorManager &selector() { return *m_f->appState.selectorManager(); }
    SelectorOverlay *overlay() { return m_view->selectorOverlay(); }
    // Returns null when the overlay holds no selector; the accessors below dereference it, so they
    // need an open selector.
    ModelSelector *modelSelector() { return qobject_cast<ModelSelector *>(overlay()->selector()); }
    QLineEdit *input() { return modelSelector()->searchField()->lineEdit(); }
    SelectorListCanvas *modelsCanvas() { return modelSelector()->contentView()->modelsList()->canvas(); }
    SelectorListCanvas *personasCanvas() { return modelSelector()->contentView()->personasList()->canvas(); }

    // Builds SelectorStores over the fixture and keeps only its proxy provider.
    void standardStores() { m_proxy = SelectorStores(*m_f).proxy; }

    // The chat window's root view with the application's commands on it, active.
    void showWindow()
    {
        m_commands = std::make_unique<AppCommands>(m_f->appState, m_f->chat.personas, nullptr, AppCommands::Hooks{});
        m_view = std::make_unique<ContentView>(m_f->appState, m_f->providers, m_f->chat.personas);
        // Putting the command actions on the view is what lets shortcuts such as Ctrl+K and Ctrl+P
        // reach the application's commands.
        m_view->addActions(m_commands->allActions());
        m_view->resize(420, 600);
        m_view->show();
        m_view->activateWindow();
        // A failing QVERIFY here returns only from this helper, not from the calling test.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }

    // Keys go to the widget holding focus, or to the view when nothing has focus.
    QWidget *keyTarget() { return QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(); }
    void press(const QKeySequence &key) { QTest::keySequence(keyTarget(), key); }
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(keyTarget(), key, modifiers); }

    // Opens the selector with its key and waits for the search field to take the keyboard.
    void openWith(const char *key)
    {
        // Waits past the repeat guard so this press is not taken as a quick repeat of the previous
        // one.
        QTest::qWait(SelectorManager::repeatGuardMilliseconds + 10);
        press(QKeySequence(QString::fromLatin1(key)));
        QVERIFY(selector().isModelSelectorVisible());
        QVERIFY(modelSelector());
        // Focus moves to the search field some time after opening, so the check is retried.
        QTRY_COMPARE(QApplication::focusWidget(), input());
    }

    void typeQuery(const QString &text)
    {
        QTest::keyClicks(input(), text);
        // Waits until the debounced text matches the field, so the list shows the filtered rows.
        QTRY_COMPARE(modelSelector()->model().debouncedSearchText(), input()->text());
    }

    // The centre of a row of the list's canvas, in the canvas's coordinates.
    static QPoint rowCentre(SelectorListCanvas *canvas, int row)
    {
        return canvas->rowRect(row).center().toPoint();
    }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<ChatWindowFixture>();
    }
    void cleanup()
    {
        m_view.reset();
        m_commands.reset();
        m_f.reset();
    }

    void pickAModelFromTheKeyboard()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        SelectorListCanvas *canvas = modelsCanvas();
        QVERIFY(canvas->isVisible());
        // Canvas rows count models only, not headers: row 0 is the first model and row 1 the
        // second, which is the model in use, so it is highlighted and checked.
        QCOMPARE(canvas->selectedRow(), 1);
        QCOMPARE(canvas->rowItem(1)->title, QStringLiteral("gpt-4o-mini"));
        QVERIFY(canvas->rowItem(1)->checked);

        typeQuery(QStringLiteral("gpt"));
        // The match ignores case, since "GPT-5" matches "gpt", and it spans providers. The
        // highlight stays on the model in use, still row 1.
        QCOMPARE(accessibleRowNames(canvas), QStringLiteral("gpt-4o,gpt-4o-mini,openai/gpt-4.1,GPT-5").split(','));
        QCOMPARE(canvas->selectedRow(), 1);
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        // Two Downs from row 1 reach row 3, GPT-5.
        QCOMPARE(canvas->selectedRow(), 3);
        // Screen readers follow the highlight.
        QAccessibleInterface *highlighted = QAccessible::queryAccessibleInterface(canvas)->focusChild();
        QCOMPARE(highlighted->text(QAccessible::Name), QStringLiteral("GPT-5"));
        // The description carries the name of the row's provider.
        QCOMPARE(highlighted->text(QAccessible::Description), QStringLiteral("My Proxy"));
        QVERIFY(highlighted->state().selected);
        // selected follows the highlight; checked marks the model in use, which the highlight has
        // not yet replaced.
        QVERIFY(!highlighted->state().checked);

        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QCOMPARE(m_f->providers.selectedProviderId(), m_proxy.id);
        QCOMPARE(m_f->providers.selectedProvider()->selectedModel, QStringLiteral("GPT-5"));
        // Stored for the next launch.
        ProviderConfigurationManager relaunched(m_f->chat.defaults, &m_f->storeService);
        QCOMPARE(relaunched.selectedProvider()->selectedModel, QStringLiteral("GPT-5"));
        // The overlay hides only after the close completes, later than the selector state changes.
        QTRY_VERIFY(!overlay()->isVisible());
    }

    void commandKeysWinOverTheSearchField()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        QTest::keyClicks(input(), QStringLiteral("gpt"));
        // A cursor in mid-text would show any key that edits at the cursor instead of clearing the
        // field.
        input()->setCursorPosition(1);
        // On personas: Ctrl+K is the application's command, which slides back to models.
        press(QKeySequence(QStringLiteral("Ctrl+P")));
        QCOMPARE(selector().selectorMode(), SelectorMode::Personas);
        QVERIFY(selector().isModelSelectorVisible());
        QCOMPARE(input()->text(), QString());
        QTest::keyClicks(input(), QStringLiteral("zen"));
        input()->setCursorPosition(1);
        // Waits past the guard so the next Ctrl+K counts as a fresh press.
        QTest::qWait(SelectorManager::repeatGuardMilliseconds + 10);
        press(QKeySequence(QStringLiteral("Ctrl+K")));
        QCOMPARE(selector().selectorMode(), SelectorMode::Models);
        QVERIFY(selector().isModelSelectorVisible());
        // The field was cleared by the switch, not cut at the cursor by the key.
        QCOMPARE(input()->text(), QString());
        QCOMPARE(input()->placeholderText(), SelectorSearchField::modelsPlaceholder);

        // Ctrl+K on models closes; Ctrl+K twice in quick succession opens and stays open.
        QTest::qWait(SelectorManager::repeatGuardMilliseconds + 10);
        press(QKeySequence(QStringLiteral("Ctrl+K")));
        QVERIFY(!selector().isModelSelectorVisible());
        QTRY_VERIFY(!overlay()->isVisible());
        QTest::qWait(SelectorManager::repeatGuardMilliseconds + 10);
        QElapsedTimer between;
        // Times how long the first press takes to handle, which decides below whether the second
        // press still falls inside the guard.
        between.start();
        press(QKeySequence(QStringLiteral("Ctrl+K")));
        // Making the selector can outlast the guard under the sanitizers on a loaded machine; then the second
        // press is no repeat and closes it again (the guard itself is tested on its own clock).
        if (between.elapsed() >= SelectorManager::repeatGuardMilliseconds)
            QTest::qWait(SelectorManager::repeatGuardMilliseconds + 10);
        else
            press(QKeySequence(QStringLiteral("Ctrl+K")));
        QVERIFY(selector().isModelSelectorVisible());
        QTRY_COMPARE(QApplication::focusWidget(), input());

        // Tab and Escape stay with the selector; Escape closes it and hands the keyboard back.
        pressKey(Qt::Key_Tab);
        // Tab does not move focus out of the search field.
        QCOMPARE(QApplication::focusWidget(), input());
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        // Focus returns to some widget that is not the search field.
        QTRY_VERIFY(QApplication::focusWidget() && !QApplication::focusWidget()->inherits("QLineEdit"));
    }

    // Opened and closed again before the fade in has drawn a frame (a busy machine, a quick hand): the
    // selector goes away for good and the chat is under the pointer again.
    void closedBeforeTheFadeBeganLeavesNothingOnTheChat()
    {
        standardStores();
        showWindow();
        QTest::qWait(SelectorManager::repeatGuardMilliseconds + 10);
        press(QKeySequence(QStringLiteral("Ctrl+K")));
        QVERIFY(selector().isModelSelectorVisible());
        // Past the guard against repeats, without letting the fade run.
        QThread::msleep(SelectorManager::repeatGuardMilliseconds + 10);
        press(QKeySequence(QStringLiteral("Ctrl+K")));
        QVERIFY(!selector().isModelSelectorVisible());
        QTRY_VERIFY(!overlay()->isVisible());
        // After closing, the overlay holds no selector widget.
        QVERIFY(!overlay()->selector());
        QWidget *editor = m_view->chatView()->inputView()->editor();
        // The widget at the editor's centre must be the editor or one of its children, so nothing
        // left over covers the chat.
        QWidget *under = m_view->childAt(editor->mapTo(m_view.get(), editor->rect().center()));
        QVERIFY(under == editor || editor->isAncestorOf(under));
    }

    // Return typed right after the query, before the filter's delay has passed, picks the model the query
    // shows, not the row highlighted before it.
    void returnPicksWhatTheTypedQueryShows()
    {
        QStringList many;
        for (int i = 0; i < 12; ++i)
            many << QStringLiteral("p2-model-%1").arg(i, 2, 10, QLatin1Char('0'));
        const Provider first = ChatWindowFixture::makeProvider(QStringLiteral("First"), false,
                                                               {QStringLiteral("p1-model")}, QStringLiteral("p1-model"));
        const Provider second = ChatWindowFixture::makeProvider(QStringLiteral("Second"), false, many);
        // The first provider and its only model are in use, so row 0 is highlighted on opening.
        m_f->setProviders({first, second}, first.id);
        showWindow();
        openWith("Ctrl+K");
        QCOMPARE(modelsCanvas()->selectedRow(), 0);
        QTest::keyClicks(input(), QStringLiteral("p2-model-05"));
        // The debounced text is still empty, so Return is pressed before the filter has run.
        QVERIFY(modelSelector()->model().debouncedSearchText().isEmpty());
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QCOMPARE(m_f->providers.selectedProviderId(), second.id);
        QCOMPARE(m_f->providers.selectedProvider()->selectedModel, QStringLiteral("p2-model-05"));
    }

    // Escape and Ctrl+K in quick succession: the message input's focus request, made when the first
    // selector closed, does not take the keyboard from the new one; what is typed lands in its field and
    // picks the model.
    void reopeningAtOnceKeepsTheKeyboardInTheSelector()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        pressKey(Qt::Key_Escape);
        // Lets the close take effect while the focus request it made may still be waiting.
        QCoreApplication::processEvents();
        QVERIFY(!selector().isModelSelectorVisible());
        // No guard wait here, because the reopen must follow Escape at once.
        press(QKeySequence(QStringLiteral("Ctrl+K")));
        QVERIFY(selector().isModelSelectorVisible());
        QTRY_COMPARE(QApplication::focusWidget(), input());
        // Past the moment the dropped request would have run.
        QTest::qWait(DesignSystem::milliseconds(DesignSystem::Duration::fast) * 3);
        QCOMPARE(QApplication::focusWidget(), input());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mistral"));
        QCOMPARE(input()->text(), QStringLiteral("mistral"));
        // None of the typed text reached the message editor.
        QVERIFY(m_view->chatView()->inputView()->editor()->text().isEmpty());

        // Return picks the model typed; closed for good, the keyboard goes back to the message input.
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QCOMPARE(m_f->providers.selectedProviderId(), m_proxy.id);
        // "mistral" matches only the proxy's mistral-large.
        QCOMPARE(m_f->providers.selectedProvider()->selectedModel, QStringLiteral("mistral-large"));
        QTRY_COMPARE(QApplication::focusWidget(), m_view->chatView()->inputView()->editor());
    }

    void personasTab()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+P");
        SelectorListCanvas *canvas = personasCanvas();
        // Row 0 is None; row 2, the persona in use, is highlighted and checked.
        QCOMPARE(accessibleRowNames(canvas), QStringLiteral("None,Translator,Code Reviewer,Zen Monk").split(','));
        QCOMPARE(canvas->selectedRow(), 2);
        QVERIFY(canvas->rowItem(2)->checked);
        QVERIFY(!canvas->rowItem(0)->checked);
        QCOMPARE(canvas->rowItem(0)->symbol, QStringLiteral("person.slash"));

        typeQuery(QStringLiteral("on"));
        // "on" appears in both "None" and "Zen Monk". With the persona in use filtered out, the
        // highlight sits on row 1.
        QCOMPARE(accessibleRowNames(canvas), QStringLiteral("None,Zen Monk").split(','));
        QCOMPARE(canvas->selectedRow(), 1);
        // A click on None picks no persona.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, rowCentre(canvas, 0));
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QVERIFY(!m_f->chat.personas.selectedPersona());
        // The stored selection key is removed as well.
        QVERIFY(!m_f->chat.defaults.string(SettingsKeys::selectedPersona));
    }

    void emptyResultAndClearButton()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        SelectorContentView *content = modelSelector()->contentView();
        IconButton *clear = modelSelector()->searchField()->clearButton();
        // The clear button stays hidden while the field is empty.
        QVERIFY(!clear->isVisible());
        typeQuery(QStringLiteral("local"));
        QCOMPARE(content->currentView(), content->modelsList());
        // "local" matches only a provider header with no models: no rows, but one item, so the
        // list rather than the empty state is shown.
        QCOMPARE(modelsCanvas()->rowCount(), 0);
        QCOMPARE(modelsCanvas()->items().size(), 1);

        QTest::keyClick(input(), Qt::Key_Backspace);
        typeQuery(QStringLiteral("zzz"));
        // Backspace leaves "loca", and "zzz" makes "locazzz", which matches nothing, so the empty
        // state appears.
        QCOMPARE(input()->text(), QStringLiteral("locazzz"));
        QCOMPARE(content->currentView(), content->emptyState());
        QCOMPARE(content->emptyState()->title(), QStringLiteral("No models found"));
        QCOMPARE(content->emptyState()->symbol(), QStringLiteral("magnifyingglass"));
        QVERIFY(content->emptyState()->isVisible());

        // A click on the panel's blank parts keeps it open; the clear button brings the list back at once.
        QTest::mouseClick(content->emptyState(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(input()->text(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(content->currentView(), content->modelsList());
        // Eight rows, 3 + 3 + 0 + 2 models across the four providers, with the highlight back on
        // the model in use.
        QCOMPARE(modelsCanvas()->rowCount(), 8);
        QCOMPARE(modelsCanvas()->selectedRow(), 1);
        // Waits past the debounce to show the selector is still open once any delayed filtering
        // has run.
        QTest::qWait(SelectorModel::debounceMilliseconds + 50);
        QVERIFY(selector().isModelSelectorVisible());

        // Outside the panel the click reaches the dimming layer, which closes the selector.
        const QRect panel = modelSelector()->panelGeometry();
        // A point 5 px below the panel's bottom edge lies on the dimming layer.
        QTest::mouseClick(modelSelector(), Qt::LeftButton, {}, QPoint(panel.center().x(), panel.bottom() + 5));
        QTRY_VERIFY(!selector().isModelSelectorVisible());
    }

    void clickingARowOfAnotherProvider()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        SelectorListCanvas *canvas = modelsCanvas();
        const QList<SelectorListItem> &items = canvas->items();
        // The first item is the header of the active provider, which is not custom.
        QCOMPARE(items.first().kind, SelectorListItem::Kind::header);
        QVERIFY(items.first().active);
        QVERIFY(!items.first().custom);
        const auto proxyHeader = std::find_if(items.cbegin(), items.cend(),
                                              [](const SelectorListItem &i) { return i.title == QLatin1String("My Proxy"); });
        QVERIFY(proxyHeader->custom && !proxyHeader->active);
        // The first header has no room above it, later ones have.
        QCOMPARE(items.first().top, SelectorList::topPadding);
        // The gap from the item before the proxy header to the proxy header equals the header's
        // bottom padding plus its top padding.
        QCOMPARE(proxyHeader->top - (proxyHeader - 1)->top - (proxyHeader - 1)->height,
                 SelectorModelsList::headerBottomPadding + SelectorModelsList::headerTopPadding);

        // Row 7, the last of the eight models, is scrolled into view so the click lands on it.
        modelSelector()->contentView()->modelsList()->centreRow(7);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, rowCentre(canvas, 7));
        QCOMPARE(canvas->selectedRow(), 7);
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QCOMPARE(m_f->providers.selectedProvider()->selectedModel, QStringLiteral("mistral-large"));
    }

    void tabsSlideInTheDirectionOfTheSwitch()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        SelectorContentView *content = modelSelector()->contentView();
        SelectorTabButton *personasTab = modelSelector()->tabControl()->button(SelectorMode::Personas);
        QVERIFY(!personasTab->isSelected());
        // A tab button never takes focus, so clicking it leaves the keyboard in the search field.
        QCOMPARE(personasTab->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(personasTab, Qt::LeftButton);
        QVERIFY(personasTab->isSelected());
        QCOMPARE(selector().selectorMode(), SelectorMode::Personas);
        QVERIFY(content->isSliding());
        QCOMPARE(content->currentView(), content->personasList());
        // Personas come in from the right.
        QVERIFY(content->personasList()->x() > 0);
        // While sliding, the models list is already hidden.
        QVERIFY(!content->modelsList()->isVisible());
        QTRY_VERIFY(!content->isSliding());
        // Once the slide ends, the personas list fills the content view.
        QCOMPARE(content->personasList()->geometry(), content->rect());
        QTRY_COMPARE(QApplication::focusWidget(), input());
        QCOMPARE(input()->placeholderText(), SelectorSearchField::personasPlaceholder);

        QTest::mouseClick(modelSelector()->tabControl()->button(SelectorMode::Models), Qt::LeftButton);
        QVERIFY(content->isSliding());
        // Models come back from the left.
        QVERIFY(content->modelsList()->x() < 0);
        QTRY_VERIFY(!content->isSliding());
        QCOMPARE(content->modelsList()->geometry(), content->rect());
        QCOMPARE(SelectorContentView::slideEdge(SelectorMode::Models, int(SelectorModel::AnimationDirection::none), true), 1);
        QCOMPARE(SelectorContentView::slideEdge(SelectorMode::Personas, int(SelectorModel::AnimationDirection::none), false), -1);
    }

    void theHighlightedRowStaysCentred()
    {
        QStringList many;
        for (int i = 0; i < 60; ++i)
            many << QStringLiteral("model-%1").arg(i, 2, 10, QLatin1Char('0'));
        // Sixty models, model-00 to model-59, with model-40 in use.
        const Provider big = ChatWindowFixture::makeProvider(QStringLiteral("Big"), false, many, QStringLiteral("model-40"));
        m_f->setProviders({big}, big.id);
        showWindow();
        openWith("Ctrl+K");
        SelectorModelsList *list = modelSelector()->contentView()->modelsList();
        SelectorListCanvas *canvas = list->canvas();
        auto centreOffset = [&](int row) {
            // Distance in pixels between a row's centre and the viewport's centre, allowing for
            // the scroll position; 0 means centred.
            return canvas->rowRect(row).center().y() - list->verticalScrollBar()->value() - list->viewport()->height() / 2.0;
        };
        QCOMPARE(canvas->selectedRow(), 40);
        // The row in use is brought to the middle shortly after opening.
        QTRY_VERIFY(std::abs(centreOffset(40)) <= 1);
        pressKey(Qt::Key_Down);
        QCOMPARE(list->verticalScrollBar()->value() > 0, true);
        QVERIFY(std::abs(centreOffset(41)) <= 1);
        // Forty-five Ups from row 41 stop at row 0, and the list scrolls to its top.
        for (int i = 0; i < 45; ++i)
            pressKey(Qt::Key_Up);
        QCOMPARE(canvas->selectedRow(), 0);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        // The list never takes focus; keys typed in the field drive it.
        QCOMPARE(list->focusPolicy(), Qt::NoFocus);
        QCOMPARE(QApplication::focusWidget(), input());
    }

    void createRowAndGearOpenSettings()
    {
        const Provider only = ChatWindowFixture::makeProvider(QStringLiteral("Only"), false, {QStringLiteral("m")}, QStringLiteral("m"));
        m_f->setProviders({only}, only.id);
        showWindow();
        QStringList opened;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(&context, NotificationName::openSettings,
                                                        [&](const Notification &) { opened << m_f->appState.desiredSettingsTab(); });
        openWith("Ctrl+P");
        SelectorListCanvas *canvas = personasCanvas();
        // With no personas configured, only the create row is listed.
        QCOMPARE(accessibleRowNames(canvas), QStringList{SelectorPersonasList::createRowTitle});
        QCOMPARE(canvas->selectedRow(), 0);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, rowCentre(canvas, 0));
        QTRY_COMPARE(opened, QStringList{QStringLiteral("Personas")});
        QTRY_VERIFY(!selector().isModelSelectorVisible());

        openWith("Ctrl+K");
        // The gear button asks for the Providers tab.
        QTest::mouseClick(modelSelector()->searchField()->settingsButton(), Qt::LeftButton);
        QTRY_COMPARE(opened, (QStringList{QStringLiteral("Personas"), QStringLiteral("Providers")}));
        QTRY_VERIFY(!selector().isModelSelectorVisible());
    }

    void screenReadersSeeTheOverlay()
    {
        standardStores();
        showWindow();
        openWith("Ctrl+K");
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(input());
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Search models and providers"));
        QCOMPARE(QAccessible::queryAccessibleInterface(modelSelector())->text(QAccessible::Name),
                 QStringLiteral("Model and Persona Selector"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(modelsCanvas());
        QCOMPARE(list->role(), QAccessible::List);
        // The lines in display order: each provider's header (a heading with the badges it shows), then
        // its model rows.
        QStringList lines;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *line = list->child(i);
            lines << QStringLiteral("%1:%2").arg(line->role() == QAccessible::Heading ? 'H' : 'R')
                         .arg(line->text(QAccessible::Name));
            // Only list items are focusable; headers are not.
            QCOMPARE(line->state().focusable, line->role() == QAccessible::ListItem);
        }
        // Header names carry their badges, such as ", Active" or ", Custom". The header with no
        // models is followed directly by the next header.
        QCOMPARE(lines, QStringList({"H:OpenAI, Active", "R:gpt-4o", "R:gpt-4o-mini", "R:o3", "H:OpenRouter",
                                     "R:openai/gpt-4.1", "R:anthropic/claude-sonnet-4", "R:meta/llama-3",
                                     "H:Local Ollama, Custom", "H:My Proxy, Custom", "R:GPT-5", "R:mistral-large"}));
        // Child 4 is the second header; accessible indices count headers, unlike canvas rows.
        QAccessibleInterface *header = list->child(4);
        QCOMPARE(list->childAt(header->rect().center().x(), header->rect().center().y()), header);
        // Headers offer no actions, so they cannot be pressed.
        QVERIFY(!header->actionInterface());
        QAccessibleInterface *row = list->child(6);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->parent(), list);
        QCOMPARE(list->indexOfChild(row), 6);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("anthropic/claude-sonnet-4"));
        QCOMPARE(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
        // Child 2 is the model in use, canvas row 1; it is checked and is the focus child.
        QVERIFY(list->child(2)->state().checked);
        QCOMPARE(list->focusChild(), list->child(2));

        // The tabs are page tabs; the one shown is selected, and pressing the other switches to it.
        QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(modelSelector()->tabControl());
        QCOMPARE(tabs->role(), QAccessible::PageTabList);
        QCOMPARE(tabs->childCount(), 2);
        QAccessibleInterface *modelsTab = tabs->child(0);
        QAccessibleInterface *personasTab = tabs->child(1);
        QCOMPARE(modelsTab->role(), QAccessible::PageTab);
        QCOMPARE(modelsTab->text(QAccessible::Name), QStringLiteral("Models"));
        QCOMPARE(personasTab->text(QAccessible::Name), QStringLiteral("Personas"));
        QVERIFY(modelsTab->state().selected && !modelsTab->state().checkable);
        QVERIFY(!personasTab->state().selected);
        personasTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(selector().selectorMode(), SelectorMode::Personas);
        QVERIFY(personasTab->state().selected && !modelsTab->state().selected);
        modelsTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(selector().selectorMode(), SelectorMode::Models);
        list = QAccessible::queryAccessibleInterface(modelsCanvas());
        // The list's interface is fetched again after switching back. Twelve children are
        // expected: 8 models plus 4 headers.
        QTRY_VERIFY(list->childCount() == 12);
        // Child 6 is the second model under the second header, the same row that was checked
        // above.
        row = list->child(6);
        // The press action picks the row, as a click does.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!selector().isModelSelectorVisible());
        QCOMPARE(m_f->providers.selectedProvider()->selectedModel, QStringLiteral("anthropic/claude-sonnet-4"));
    }
};

QTEST_MAIN(ModelSelectorTest)
#include "tst_ModelSelector.moc"
