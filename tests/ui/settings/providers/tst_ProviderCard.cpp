// kivo-test-env: keyring
#include "engine/KeychainHelper.h"
#include "engine/ProviderTemplate.h"
#include "support/MenuItems.h"
#include "support/ProviderStoreFixture.h"
#include "ui/design/Announcer.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/IconButton.h"
#include "ui/design/LinkNotice.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/CapsuleBadge.h"
#include "ui/settings/providers/LinkButton.h"
#include "ui/settings/providers/ModelRow.h"
#include "ui/settings/providers/ProviderCard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// A provider made from the template of this name.
Provider templateNamed(const QString &name)
{
    // Each call draws a new random id, so two providers built from the same template name still
    // carry different ids.
    Provider provider = ProviderStoreFixture::templateNamed(name);
    provider.id = QUuid::createUuid();
    return provider;
}

// Builds a custom provider by aggregate initialisation in field order: id, name, base URL, a flag,
// the model list and the selected model. Callers pass std::nullopt to get a provider with no
// selected model. They pass an empty QString to get one whose selected model is present but empty.
// The header test needs both cases, because they lead to different model lines.
Provider custom(const QStringList &models = {QStringLiteral("m1")},
                const std::optional<QString> &selected = QStringLiteral("m1"))
{
    return {QUuid::createUuid(), QStringLiteral("Local Test"), QStringLiteral("http://127.0.0.1:9/v1"), true, models,
            selected};
}

// Collects each action's text in menu order. An action with no text, such as a separator, adds an
// empty string, so a comparison against the full list also catches a stray separator.
QStringList texts(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list.append(action->text());
    return list;
}

// Takes ownership of a menu returned by makeMenu or makeContextMenu and fires the first action
// whose text matches exactly. When no action matches, QFAIL marks the test failed and returns only
// from this helper, so the calling test runs on with the failure recorded.
void trigger(QMenu *menu, const QString &text)
{
    // The unique_ptr deletes the menu on both exits, the early return after a trigger and the
    // return that QFAIL performs.
    const std::unique_ptr<QMenu> owned(menu);
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no menu item " + text));
}

}

// Catches the https links handed to the desktop, as a browser would take them.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // QDesktopServices looks up the slot named "open" by name and calls it with each https URL it
    // is asked to open. That slot must therefore stay a slot.
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Unregisters the handler, so tests that run after this object is gone fall back to the
    // desktop's own https handling.
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Each test function, and each data row, gets a fresh store fixture from init. Cards are built
// through make. cleanup destroys the card before the fixture, so the card never outlives the store
// it was built on.
class ProviderCardTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProviderStoreFixture> m_f;
    std::unique_ptr<ProviderCard> m_card;
    // Records every signal the card emits as a short string, in emission order. Tests can then
    // compare whole sequences such as {"select", "edit", "delete"}.
    QStringList m_calls;

    // Assigning a new card to m_card destroys any earlier one. The card is shown as a top-level
    // window, so the isVisible checks on its children reflect only the card's own show and hide
    // choices.
    ProviderCard *make(const Provider &provider, bool selected = false, bool expanded = false)
    {
        m_card = std::make_unique<ProviderCard>(provider, m_f->store);
        ProviderCard *card = m_card.get();
        connect(card, &ProviderCard::selectRequested, this, [this] { m_calls << "select"; });
        connect(card, &ProviderCard::editRequested, this, [this] { m_calls << "edit"; });
        connect(card, &ProviderCard::deleteRequested, this, [this] { m_calls << "delete"; });
        connect(card, &ProviderCard::modelSelectRequested, this, [this](const QString &m) { m_calls << "model " + m; });
        // The model name goes inside brackets so that kept whitespace stays visible. "add [gpt-x]"
        // therefore proves that " gpt-x " was trimmed.
        connect(card, &ProviderCard::addModelRequested, this, [this](const QString &m) { m_calls << "add [" + m + "]"; });
        connect(card, &ProviderCard::removeModelRequested, this, [this](const QString &m) { m_calls << "remove " + m; });
        m_card->setSelected(selected);
        m_card->setExpanded(expanded);
        // The resize comes after setSelected and setExpanded, so the height from sizeHint already
        // includes the expanded section when there is one. The width is fixed at 380 so elision
        // tests see a known space.
        m_card->resize(380, m_card->sizeHint().height());
        m_card->show();
        return m_card.get();
    }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<ProviderStoreFixture>();
        m_calls.clear();
    }
    void cleanup()
    {
        m_card.reset();
        m_f.reset();
    }

    // A null modelLine means no model label should show. "Model: " with nothing after it is the
    // expected line for a selected model that is empty but not absent. linkRow says whether links
    // may show at all, which only the expanded rows allow. apiKeyLink and modelsLink say whether
    // the provider has those pages. Custom providers and the Ollama row expect none.
    void theHeaderShowsTheProvider_data()
    {
        QTest::addColumn<Provider>("provider");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("customBadge");
        QTest::addColumn<QString>("modelLine"); // null: no line
        QTest::addColumn<bool>("linkRow");
        QTest::addColumn<bool>("apiKeyLink");
        QTest::addColumn<bool>("modelsLink");
        const Provider openAI = templateNamed(QStringLiteral("OpenAI"));
        // The OpenAI template is dereferenced on the assumption that it has a selected model. The
        // expected line is built from it, so the template's default model is not written out here.
        const QString openAIModel = QStringLiteral("Model: ") + *openAI.selectedModel;
        QTest::newRow("active template, expanded") << openAI << true << true << false << openAIModel << true << true << true;
        QTest::newRow("template, collapsed") << openAI << false << false << false << openAIModel << false << true << true;
        QTest::newRow("gemini template, expanded")
            << templateNamed(QStringLiteral("Google Gemini")) << false << true << false
            << "Model: " + *templateNamed(QStringLiteral("Google Gemini")).selectedModel << true << true << true;
        QTest::newRow("ollama, expanded") << templateNamed(QStringLiteral("Ollama")) << false << true << false
                                          << "Model: " + *templateNamed(QStringLiteral("Ollama")).selectedModel
                                          << true << false << false;
        QTest::newRow("custom, expanded") << custom() << true << true << true << "Model: m1" << false << false << false;
        QTest::newRow("no selected model") << custom({"m1"}, std::nullopt) << false << false << true << QString() << false
                                           << false << false;
        QTest::newRow("empty selected model") << custom({"m1"}, QString()) << false << false << true << "Model: "
                                              << false << false << false;
    }
    void theHeaderShowsTheProvider()
    {
        QFETCH(Provider, provider);
        QFETCH(bool, selected);
        QFETCH(bool, expanded);
        QFETCH(bool, customBadge);
        QFETCH(QString, modelLine);
        QFETCH(bool, linkRow);
        QFETCH(bool, apiKeyLink);
        QFETCH(bool, modelsLink);
        ProviderCard *card = make(provider, selected, expanded);
        QCOMPARE(card->nameLabel()->text(), provider.name);
        QCOMPARE(card->baseURLLabel()->text(), provider.baseURL);
        QCOMPARE(card->customBadge()->isVisible(), customBadge);
        QCOMPARE(card->activeBadge()->isVisible(), selected);
        QCOMPARE(card->customBadge()->text(), QStringLiteral("Custom"));
        QCOMPARE(card->activeBadge()->text(), QStringLiteral("Active"));
        // isNull, not isEmpty, decides visibility. The "empty selected model" row therefore
        // expects the label to show, with the text "Model: ".
        QCOMPARE(card->modelLabel()->isVisible(), !modelLine.isNull());
        if (!modelLine.isNull())
            QCOMPARE(card->modelLabel()->text(), modelLine);
        // A link shows only when both hold: the row of links is allowed, and the provider has that
        // page.
        QCOMPARE(card->apiKeyLink()->isVisible(), linkRow && apiKeyLink);
        QCOMPARE(card->modelsLink()->isVisible(), linkRow && modelsLink);
        // The expected URLs are looked up from the template that matches the provider's base URL.
        // They are checked even on collapsed cards, whose links are hidden but still set.
        if (apiKeyLink) {
            QCOMPARE(card->apiKeyLink()->url(), ProviderTemplate::withBaseURL(provider.baseURL)->keyPage);
            QCOMPARE(card->modelsLink()->url(), ProviderTemplate::withBaseURL(provider.baseURL)->modelsPage);
            QCOMPARE(card->apiKeyLink()->accessibleName(), QStringLiteral("Open API key page"));
            QCOMPARE(card->modelsLink()->accessibleName(), QStringLiteral("Open model list page"));
        }
        QCOMPARE(card->expandedSection()->isVisible(), expanded);
        // Named after its provider: a reader tells one card's options from another's.
        QCOMPARE(card->optionsButton()->accessibleName(), QStringLiteral("Options for ") + provider.name);
    }

    // "Select Provider" is offered only while the card is not selected. makeMenu returns a new
    // menu on each call, and the caller owns it: the unique_ptr here, or trigger.
    void theMenusOfferWhatTheProviderAllows()
    {
        ProviderCard *card = make(custom());
        std::unique_ptr<QMenu> menu(card->makeMenu());
        QCOMPARE(texts(*menu), (QStringList{"Select Provider", "Edit", "Delete"}));
        trigger(card->makeMenu(), "Select Provider");
        trigger(card->makeMenu(), "Edit");
        trigger(card->makeMenu(), "Delete");
        QCOMPARE(m_calls, (QStringList{"select", "edit", "delete"}));

        card->setSelected(true);
        // reset deletes the menu built before setSelected(true) and holds a new one that reflects
        // the selected state.
        menu.reset(card->makeMenu());
        QCOMPARE(texts(*menu), (QStringList{"Edit", "Delete"}));
    }

    // "Delete" stands apart in the destructive colour, in the card's menu and in a model row's.
    void deleteIsDrawnAsTheDestructiveChoice()
    {
        // The card is expanded so that model rows exist. It has two models because a row appears
        // in this test with "Delete Model" only when there is another model, as
        // onlyASecondModelCanBeRemoved shows.
        ProviderCard *card = make(custom({QStringLiteral("m1"), QStringLiteral("m2")}), false, true);
        // resolve turns the design token into the concrete colour. Each menu's result is compared
        // with a single-item list, so no other item may be drawn in it.
        const QColor destructive = DesignSystem::Colors::destructive.resolve();
        QCOMPARE(MenuItems::drawnIn(card->makeMenu(), destructive), QStringList{QStringLiteral("Delete")});
        QCOMPARE(MenuItems::drawnIn(card->modelRows().first()->makeContextMenu(), destructive),
                 QStringList{QStringLiteral("Delete Model")});
    }

    // The base URL gives way to the name: with both long, the name shows whole and the URL is cut.
    void theNameIsCutLast()
    {
        Provider provider = custom();
        provider.name = QStringLiteral("My Company Gateway");
        provider.baseURL = QStringLiteral("https://llm-gateway.internal.example.com/openai/deployments/v1");
        ProviderCard *card = make(provider, true);
        // Waiting for the window to be exposed lets layout settle, so the labels have their final
        // widths before elision is checked.
        QVERIFY(QTest::qWaitForWindowExposed(card));
        QVERIFY(!card->nameLabel()->isElided());
        QVERIFY(card->baseURLLabel()->isElided());
        // Even when cut, the URL label keeps some width rather than collapsing to nothing.
        QVERIFY(card->baseURLLabel()->width() > 0);
        // With a short name, a short URL shows whole, at the trailing end of the line.
        provider.name = QStringLiteral("Local");
        provider.baseURL = QStringLiteral("http://127.0.0.1:9/v1");
        card->setProvider(provider);
        // QTRY is used because the relayout after setProvider may finish only after further
        // events.
        QTRY_VERIFY(!card->baseURLLabel()->isElided());
    }

    void clicksOnTheHeaderSelectAndNothingElseDoes()
    {
        const Provider provider = custom({"m1", "m2"});
        ProviderCard *card = make(provider, true, true);
        // A point 4 pixels below the top edge, halfway across, lands on the header of the selected
        // and expanded card. The click still emits selectRequested.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 4));
        QCOMPARE(m_calls, QStringList{"select"});
        m_calls.clear();

        // A click near the tester's right edge must emit nothing. The comparison below lists only
        // the row's signals, so a stray "select" from this click would fail it.
        QTest::mouseClick(card->tester(), Qt::LeftButton, {}, QPoint(card->tester()->width() - 2, 2));
        const QList<ModelRow *> rows = card->modelRows();
        QCOMPARE(rows.size(), 2);
        // Clicking the unselected second row asks for m2. Clicking the first row's remove button
        // asks to remove m1. Neither click reaches the header's select.
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        QTest::mouseClick(rows.at(0)->removeButton(), Qt::LeftButton);
        QCOMPARE(m_calls, (QStringList{"model m2", "remove m1"}));
    }

    void onlyASecondModelCanBeRemoved()
    {
        // A provider with a single model: its only row cannot be removed, and it offers no Select
        // or Delete items.
        ProviderCard *card = make(custom({"only"}, QStringLiteral("only")), false, true);
        ModelRow *row = card->modelRows().first();
        QVERIFY(!row->canRemove());
        QVERIFY(!row->removeButton()->isVisible());
        std::unique_ptr<QMenu> menu(row->makeContextMenu());
        QCOMPARE(texts(*menu), QStringList{"Copy Model Name"});
        // The selected row shows the "checkmark.circle.fill" image. An unselected row shows
        // "circle", as checked below.
        QCOMPARE(row->findChild<SystemImage *>()->name(), QStringLiteral("checkmark.circle.fill"));

        card->setProvider(custom({"only", "second"}, QStringLiteral("only")));
        // The first row is the same object after setProvider, so rows are kept across updates
        // rather than rebuilt.
        QCOMPARE(card->modelRows().first(), row);
        QVERIFY(row->removeButton()->isVisible());
        ModelRow *second = card->modelRows().at(1);
        menu.reset(second->makeContextMenu());
        // This row is not the selected one, so it also offers "Select Model". Its menu is fetched
        // after the update that made removal possible, so "Delete Model" appears too.
        QCOMPARE(texts(*menu), (QStringList{"Select Model", "Copy Model Name", "Delete Model"}));
        QCOMPARE(second->findChild<SystemImage *>()->name(), QStringLiteral("circle"));

        // The rows are kept through every update: a click removes once, however often they were updated.
        card->setProvider(custom({"only", "second"}, QStringLiteral("second")));
        // Calls recorded by earlier clicks are cleared, so that after two provider updates exactly
        // one signal per click is expected.
        m_calls.clear();
        QTest::mouseClick(row->removeButton(), Qt::LeftButton);
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(m_calls, (QStringList{"remove only", "model second"}));
    }

    void copyingAModelNamePutsOnlyTheName()
    {
        // The clipboard is seeded with other text first, so a copy that never happened cannot pass
        // the check.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        ProviderCard *card = make(custom({"gpt-x", "other"}), false, true);
        trigger(card->modelRows().first()->makeContextMenu(), "Copy Model Name");
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), QStringLiteral("gpt-x"));
        // The comparison against exactly one format proves the copy put nothing besides plain text
        // on the clipboard.
        QCOMPARE(data->formats(), QStringList{"text/plain"});
    }

    void addingAModelTrimsItsName()
    {
        ProviderCard *card = make(custom(), true, true);
        QLineEdit *field = card->newModelField();
        // The button starts disabled while the field is empty. Three spaces enable it, but
        // clicking it then emits nothing and leaves the field untouched.
        QVERIFY(!card->addModelButton()->isEnabled());
        QTest::keyClicks(field, QStringLiteral("   "));
        QVERIFY(card->addModelButton()->isEnabled());
        QTest::mouseClick(card->addModelButton(), Qt::LeftButton);
        QCOMPARE(field->text(), QStringLiteral("   "));
        QVERIFY(m_calls.isEmpty());

        // Return in the field adds the trimmed name, clears the field and disables the button
        // again.
        field->setText(QStringLiteral(" gpt-x "));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_calls, QStringList{"add [gpt-x]"});
        QCOMPARE(field->text(), QString());
        QVERIFY(!card->addModelButton()->isEnabled());

        // "Add" pressed from the keyboard is disabled as the field empties: the keyboard goes back to the
        // field for the next name, not on to whatever follows.
        QVERIFY(QTest::qWaitForWindowActive(card));
        QTest::keyClicks(field, QStringLiteral("o3"));
        card->addModelButton()->setFocus(Qt::TabFocusReason);
        // The key goes to the window, so it reaches whichever widget has focus, here the Add
        // button.
        QTest::keyClick(card->windowHandle(), Qt::Key_Space);
        QCOMPARE(m_calls, (QStringList{"add [gpt-x]", "add [o3]"}));
        // After the add, the button is disabled and focus is back in the field.
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // Screen readers hear a card's models as radio buttons named after the model, the selected one checked;
    // a press selects one, and the checked state follows the selection.
    void modelRowsAreRadioButtons()
    {
        // Two models with m1 selected, on an expanded card so the rows exist.
        const Provider provider = custom({"m1", "m2"}, QStringLiteral("m1"));
        ProviderCard *card = make(provider, false, true);
        const QList<ModelRow *> rows = card->modelRows();
        QCOMPARE(rows.size(), 2);
        for (ModelRow *row : rows) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::RadioButton);
            QCOMPARE(iface->text(QAccessible::Name), row->model());
            QVERIFY(iface->state().checkable && iface->state().focusable);
            // Only the m1 row reports checked.
            QCOMPARE(bool(iface->state().checked), row->model() == QLatin1String("m1"));
            QVERIFY(iface->text(QAccessible::Description).isEmpty());
        }

        QAccessibleInterface *second = QAccessible::queryAccessibleInterface(rows.at(1));
        QVERIFY(second->actionInterface());
        QVERIFY(second->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The accessibility press action emits modelSelectRequested exactly as a click does.
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_calls, QStringList{"model m2"});

        Provider selected = provider;
        selected.selectedModel = QStringLiteral("m2");
        // The checked state moves to m2 only once the card is given a provider whose selected
        // model is m2.
        card->setProvider(selected);
        QVERIFY(second->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(rows.at(0))->state().checked);
    }

    // A link no program opens says so beside it and to a screen reader; one that opens says nothing.
    void aLinkNoProgramOpensSaysSo_data()
    {
        // In the row where a browser takes the link, a LinkCatcher stands in as the https handler.
        // In the other row nothing handles the link.
        QTest::addColumn<bool>("browser");
        QTest::newRow("a browser takes it") << true;
        QTest::newRow("no program for it") << false;
    }
    void aLinkNoProgramOpensSaysSo()
    {
        QFETCH(bool, browser);
        // Nothing on the path that could open a link: no xdg-open, no browser.
        const QByteArray path = qgetenv("PATH");
        const QByteArray browserVariable = qgetenv("BROWSER");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            qputenv("BROWSER", browserVariable);
        });
        // PATH points to a single folder under the temporary directory and BROWSER is unset, so no
        // external program is found to open a link.
        qputenv("PATH", QFile::encodeName(QDir::tempPath() + QStringLiteral("/kivo-no-programs")));
        qunsetenv("BROWSER");
        // The catcher is built only for the browser row. Its destructor removes the https handler
        // at the end of the test.
        std::optional<LinkCatcher> catcher;
        if (browser)
            catcher.emplace();

        ProviderCard *card = make(templateNamed(QStringLiteral("OpenAI")), true, true);
        QVERIFY(QTest::qWaitForWindowExposed(card));
        QVERIFY(card->apiKeyLink()->isVisible());
        QTest::mouseClick(card->apiKeyLink(), Qt::LeftButton);
        if (browser) {
            QCOMPARE(catcher->opened, QList<QUrl>{card->apiKeyLink()->url()});
            // A notice may never have been created, or may exist but stay hidden. Either passes.
            QVERIFY(!LinkNotice::of(card) || !LinkNotice::of(card)->isVisible());
            QVERIFY(!Announcer::of(card));
            return;
        }
        LinkNotice *notice = LinkNotice::of(card);
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("No application can open this link"));
        // The notice lies inside the card and starts below the top of the API key link, so it is
        // shown beside the link it refers to.
        QVERIFY(card->rect().contains(notice->geometry()));
        QVERIFY(notice->geometry().top() > card->apiKeyLink()->mapTo(card, QPoint(0, 0)).y());
        QVERIFY(Announcer::of(card));
        QCOMPARE(Announcer::of(card)->text(), QStringLiteral("No application can open this link"));
    }

    // The typed text survives a provider update, a collapse, a deselection and a new expansion.
    void aHalfTypedModelNameSurvivesChanges()
    {
        const Provider provider = custom();
        ProviderCard *card = make(provider, true, true);
        QTest::keyClicks(card->newModelField(), QStringLiteral("gpt-"));
        Provider changed = provider;
        changed.models.append(QStringLiteral("m2"));
        card->setProvider(changed);
        card->setExpanded(false);
        card->setSelected(false);
        card->setExpanded(true);
        QCOMPARE(card->newModelField()->text(), QStringLiteral("gpt-"));
    }

    void theTesterGetsTheStoredConfiguration()
    {
        // The fixture stores "k1" as this provider's key in the keyring. The tester must read it
        // from there.
        const Provider provider = m_f->add(QStringLiteral("Local"), QStringLiteral("http://127.0.0.1:9/v1"),
                                           {"a", "b"}, QStringLiteral("a"), true, QStringLiteral("k1"));
        ProviderCard *card = make(provider);
        // A collapsed card's tester has no key yet; the key is read when the card expands.
        QCOMPARE(card->tester()->apiKey(), QString());
        card->setExpanded(true);
        QCOMPARE(card->tester()->baseURL(), provider.baseURL);
        QCOMPARE(card->tester()->model(), QStringLiteral("a"));
        // QTRY is used because the key arrives after the expansion, not at once.
        QTRY_COMPARE(card->tester()->apiKey(), QStringLiteral("k1"));

        // A key changed elsewhere is read again on the next expansion.
        m_f->store.updateProvider(provider, QStringLiteral("k2"));
        card->setExpanded(false);
        card->setExpanded(true);
        QTRY_COMPARE(card->tester()->apiKey(), QStringLiteral("k2"));

        // So is one changed in the keyring outside Kivo, and one removed there.
        KeychainHelper::save(ProviderConfigurationManager::accountName(provider.id), QStringLiteral("k3"));
        card->setExpanded(false);
        card->setExpanded(true);
        QTRY_COMPARE(card->tester()->apiKey(), QStringLiteral("k3"));
        KeychainHelper::remove(ProviderConfigurationManager::accountName(provider.id));
        card->setExpanded(false);
        card->setExpanded(true);
        QTRY_COMPARE(card->tester()->apiKey(), QString());

        // Another selected model reaches the tester at once.
        m_f->store.setSelectedModel(provider.id, QStringLiteral("b"));
        card->setProvider(m_f->store.providers().first());
        // A plain QCOMPARE, not QTRY: the model reaches the tester synchronously within
        // setProvider.
        QCOMPARE(card->tester()->model(), QStringLiteral("b"));
    }
};

QTEST_MAIN(ProviderCardTest)
#include "tst_ProviderCard.moc"
