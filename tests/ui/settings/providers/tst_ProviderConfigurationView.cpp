// kivo-test-env: keyring
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/FakeProvider.h"
#include "support/MenuItems.h"
#include "support/ProviderStoreFixture.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/IconButton.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CapsuleBadge.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/EditProviderView.h"
#include "ui/settings/providers/ModelRow.h"
#include "ui/settings/providers/ProviderCard.h"
#include "ui/settings/providers/ProviderConfigurationView.h"
#include "ui/settings/providers/ProviderTypePicker.h"
#include "ui/settings/providers/TestConnectionButton.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Pointer to the fixture's static helper, called here as type(widget, text).
const auto type = &ProviderStoreFixture::type;

using MenuItems::trigger;

// Clicks a point 4 pixels below the card's top, halfway across, which lands on the header. This is
// the same point used in the card's own tests.
void clickHeader(ProviderCard *card)
{
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 4));
}

const auto labelTexts = &ProviderStoreFixture::shownTexts;

// Counts "OpenAIServiceReloaded" posts.
struct ReloadCounter : QObject {
    ReloadCounter()
    {
        NotificationCenter::defaultCenter().addObserver(this, NotificationName::openAIServiceReloaded,
                                                        [this](const Notification &) { ++posts; });
    }
    int posts = 0;
};

}

// Each test opens the page in a window of its own. Through its layout, the window owns the page,
// and m_page only points to it. cleanup destroys the window before the fixture, so the page and
// its cards go before the store they were built on.
class ProviderConfigurationViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProviderStoreFixture> m_f;
    std::unique_ptr<QWidget> m_window;
    ProviderConfigurationView *m_page = nullptr;

    // The first model becomes the selected one. When the list is empty, value(0) gives an empty
    // string. No key argument is passed; theOptionsMenuEditsTheProvider expects "k" as the stored
    // key.
    Provider add(const QString &name, const QStringList &models = {"m1"})
    {
        return m_f->add(name, QStringLiteral("http://127.0.0.1:9/v1"), models, models.value(0), true);
    }
    // The page is created without a parent and reparented into the window by the layout. The
    // height varies per test: 700 fits every card, and 360 forces scrolling.
    void open(int height = 480)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_page = new ProviderConfigurationView(m_f->store, 16);
        layout->addWidget(m_page);
        m_window->resize(400, height);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Returns null when no alert was opened or it never became exposed, so callers can QVERIFY the
    // result.
    QMessageBox *deleteAlertFor(const Provider &provider)
    {
        trigger(m_page->card(provider.id)->makeMenu(), QStringLiteral("Delete"));
        QMessageBox *alert = m_page->deleteAlert();
        // The alert is kept by the page rather than returned by trigger, so it is fetched
        // afterwards through deleteAlert.
        return alert && QTest::qWaitForWindowExposed(alert) ? alert : nullptr;
    }

private Q_SLOTS:
    void init() { m_f = std::make_unique<ProviderStoreFixture>(); }
    void cleanup()
    {
        m_window.reset();
        m_f.reset();
    }

    // With an empty store, only the empty state and the Add Provider button show; the scroll area
    // of cards stays hidden.
    void withoutProvidersThePageInvitesToAddOne()
    {
        open();
        QVERIFY(m_page->emptyState()->isVisible());
        QVERIFY(!m_page->scrollArea()->isVisible());
        QCOMPARE(labelTexts(m_page->emptyState()),
                 (QStringList{"No Providers Configured", "Add a provider to start using Kivo"}));
        QVERIFY(m_page->addProviderButton()->isVisible());
        QCOMPARE(m_page->addProviderButton()->text(), QStringLiteral("Add Provider"));
    }

    // The cards follow the store's order of addition. Only the selected provider, B, opens
    // expanded and selected.
    void cardsFollowTheStoreAndTheActiveOneOpensExpanded()
    {
        const Provider a = add(QStringLiteral("A"));
        const Provider b = add(QStringLiteral("B"));
        const Provider c = add(QStringLiteral("C"));
        m_f->store.selectProvider(b.id);
        open();
        const QList<ProviderCard *> cards = m_page->cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0)->provider(), a);
        QCOMPARE(cards.at(2)->provider(), c);
        QCOMPARE(m_page->expandedProviderId(), b.id);
        QVERIFY(cards.at(1)->isExpanded() && cards.at(1)->isSelected());
        QVERIFY(!cards.at(0)->isExpanded() && !cards.at(0)->isSelected());
        QVERIFY(!m_page->emptyState()->isVisible());
    }

    // The first click on B selects it and posts one reload. A second click on the expanded active
    // card only collapses it, with no new post. A third click selects B again, posting a second
    // reload, and expands it.
    void selectingACardMakesItActiveAndAgainCollapsesIt()
    {
        const Provider a = add(QStringLiteral("A"));
        const Provider b = add(QStringLiteral("B"));
        open();
        ReloadCounter reloads;
        clickHeader(m_page->card(b.id));
        QCOMPARE(m_f->store.selectedProviderId(), b.id);
        QCOMPARE(reloads.posts, 1);
        QVERIFY(m_page->card(b.id)->isExpanded());
        QVERIFY(!m_page->card(a.id)->isExpanded());
        QVERIFY(m_page->card(b.id)->activeBadge()->isVisible());

        clickHeader(m_page->card(b.id));
        QCOMPARE(m_page->expandedProviderId(), std::nullopt);
        QVERIFY(!m_page->card(b.id)->isExpanded());
        QCOMPARE(m_f->store.selectedProviderId(), b.id);
        QCOMPARE(reloads.posts, 1);

        // The active provider's collapsed card is selected again and expands.
        clickHeader(m_page->card(b.id));
        QCOMPARE(reloads.posts, 2);
        QVERIFY(m_page->card(b.id)->isExpanded());
    }

    void deletionIsConfirmedWithCancelAsTheDefault()
    {
        // The name carries HTML tags. The informative label must use plain text, so the tags show
        // literally instead of rendering as bold.
        const Provider a = add(QStringLiteral("A <b>bold</b>"));
        const Provider b = add(QStringLiteral("B"));
        open();
        QMessageBox *alert = deleteAlertFor(a);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Delete Provider"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("Are you sure you want to delete A <b>bold</b>? This action cannot be undone."));
        const auto *message = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(message);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("Cancel"));
        // Cancel is the default button, so Return dismisses the alert and both providers stay.
        QTest::keyClick(alert, Qt::Key_Return);
        QTRY_VERIFY(!m_page->deleteAlert());
        QCOMPARE(m_f->store.providers().size(), 2);

        alert = deleteAlertFor(a);
        QPushButton *remove = nullptr;
        for (QAbstractButton *button : alert->buttons())
            if (button->text() == QLatin1String("Delete"))
                remove = qobject_cast<QPushButton *>(button);
        QVERIFY(remove);
        remove->click();
        // The deletion is awaited with QTRY because it may complete after further events. The
        // provider's key is also removed from the keyring.
        QTRY_COMPARE(m_f->store.providers(), QList<Provider>{b});
        QCOMPARE(ProviderStoreFixture::storedKey(a.id), std::nullopt);
        QTRY_COMPARE(m_page->cards().size(), 1);

        alert = deleteAlertFor(b);
        for (QAbstractButton *button : alert->buttons())
            if (button->text() == QLatin1String("Delete"))
                button->click();
        // Deleting the last provider brings back the empty state and hides the cards.
        QTRY_VERIFY(m_page->emptyState()->isVisible());
        QVERIFY(!m_page->scrollArea()->isVisible());
    }

    // Screen readers hear the active provider's card as the selected item; the keyboard on a card deleted
    // goes to the next card, else the one before, else to Add Provider; on a model removed, to the next model.
    void theActiveCardIsSelectedAndDeletionsHandTheKeyboardOn()
    {
        const Provider a = add(QStringLiteral("A"));
        const Provider b = add(QStringLiteral("B"), {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")});
        const Provider c = add(QStringLiteral("C"));
        m_f->store.selectProvider(b.id);
        open(700);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // A card counts as selected for screen readers when its accessible role is ListItem and it
        // reports both the selectable and selected states.
        const auto selected = [this](const Provider &provider) {
            QAccessibleInterface *card = QAccessible::queryAccessibleInterface(m_page->card(provider.id));
            return card->role() == QAccessible::ListItem && card->state().selectable && card->state().selected;
        };
        QVERIFY(selected(b));
        QVERIFY(!selected(a));
        // Changing the selection in the store alone, without any click, moves the selected state
        // between cards.
        m_f->store.selectProvider(a.id);
        QVERIFY(selected(a));
        QVERIFY(!selected(b));
        m_f->store.selectProvider(b.id);

        // A model removed from the keyboard: the next model row takes it.
        ProviderCard *card = m_page->card(b.id);
        QTRY_VERIFY(card->isExpanded());
        QList<ModelRow *> rows = card->modelRows();
        QCOMPARE(rows.size(), 3);
        // Focus sits on the middle of three rows. The remove signal is emitted directly, as a
        // keyboard-driven removal would.
        rows.at(1)->setFocus(Qt::TabFocusReason);
        Q_EMIT rows.at(1)->removeRequested();
        QTRY_COMPARE(card->modelRows().size(), 2);
        // After removing m2, the row now at index 1 holds m3, the next model, and it takes focus.
        QCOMPARE(QApplication::focusWidget(), card->modelRows().at(1));

        // Focuses the card's options button, confirms Delete in the alert and waits for the card
        // to go. It then reactivates the window, because the closed alert took activation away.
        const auto deleteWithKeyboardIn = [this](const Provider &provider) {
            m_page->card(provider.id)->optionsButton()->setFocus(Qt::TabFocusReason);
            QMessageBox *alert = deleteAlertFor(provider);
            QVERIFY(alert);
            for (QAbstractButton *button : alert->buttons())
                if (button->text() == QLatin1String("Delete"))
                    button->click();
            QTRY_VERIFY(!m_page->card(provider.id));
            // The window manager gives the window its activation back, and the window its keyboard.
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        };
        const auto focusIn = [this](const Provider &provider) {
            ProviderCard *kept = m_page->card(provider.id);
            QWidget *focus = QApplication::focusWidget();
            return kept && focus && kept->isAncestorOf(focus);
        };
        // Deleting A, the first card, hands focus to the next card, B. Deleting C, the last card,
        // hands it to the one before, B. Deleting B, the only card left, hands it to Add Provider.
        deleteWithKeyboardIn(a);
        QTRY_VERIFY(focusIn(b));
        deleteWithKeyboardIn(c);
        QTRY_VERIFY(focusIn(b));
        deleteWithKeyboardIn(b);
        QTRY_COMPARE(QApplication::focusWidget(), m_page->addProviderButton());
    }

    void aCustomProviderIsAddedTestedAndUsed()
    {
        FakeProvider provider;
        // One successful completion is queued, enough for the single connection test the sheet
        // runs.
        provider.enqueue(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi there"))));
        open();
        QTest::mouseClick(m_page->addProviderButton(), Qt::LeftButton);
        AddProviderView *sheet = m_page->addProviderSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The add sheet is parented to the window and is window-modal.
        QCOMPARE(sheet->parentWidget(), m_window.get());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        sheet->typePicker()->choose(ProviderTypePicker::custom);
        type(sheet->customFields()->nameInput(), QStringLiteral("Local Test"));
        type(sheet->customFields()->baseURLField()->input(), provider.url(QStringLiteral("/v1")).toString());
        type(sheet->newModelInput(), QStringLiteral("test-model"));
        // Return in the new-model input adds test-model to the sheet's list.
        QTest::keyClick(sheet->newModelInput()->lineEdit(), Qt::Key_Return);
        type(sheet->apiKeySection()->field()->input(), QStringLiteral("k1"));
        QTest::mouseClick(sheet->tester()->testButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QCOMPARE(provider.requests().size(), 1);
        // The tester sends the typed key as a bearer token.
        QCOMPARE(provider.requests().first().header("Authorization"), QByteArray("Bearer k1"));

        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_page->addProviderSheet());
        QCOMPARE(m_page->cards().size(), 1);
        ProviderCard *card = m_page->cards().first();
        const Provider stored = card->provider();
        // The first three label texts are the name and the Custom and Active badges. A newly added
        // provider becomes the active one.
        QCOMPARE(labelTexts(card).mid(0, 3), (QStringList{"Local Test", "Custom", "Active"}));
        QCOMPARE(ProviderStoreFixture::storedKey(stored.id), QStringLiteral("k1"));
        // The key's keyring account name is "provider.", then the id as text, then ".apikey".
        QCOMPARE(ProviderConfigurationManager::accountName(stored.id),
                 QStringLiteral("provider.") + Uuid::text(stored.id) + QStringLiteral(".apikey"));
        // The key is kept out of the settings file.
        QVERIFY(!m_f->settingsFile().contains("k1"));
        // The chat service now talks to the new provider.
        QVERIFY(m_f->service.isConfigured());
        QCOMPARE(m_f->service.currentModel(), QStringLiteral("test-model"));
        QCOMPARE(m_f->service.requestURL(), provider.url(QStringLiteral("/v1/chat/completions")));
    }

    // A wrong key fails, the key is fixed in the edit sheet, and the card's next test uses it; a tester
    // shown anew (collapse and expand, the settings reopened) shows no earlier result.
    void aFixedKeyReachesTheCardsTester()
    {
        // Three answers are served in order: the first test fails with 401, and the two later
        // tests succeed.
        FakeProvider server;
        server.enqueue(FakeProvider::Answer::body(401, R"({"error":{"message":"bad key"}})"));
        server.enqueue(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi"))));
        server.enqueue(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi"))));
        const Provider a = m_f->add(QStringLiteral("A"), server.url(QStringLiteral("/v1")).toString(), {"m1"},
                                    QStringLiteral("m1"), true, QStringLiteral("sk-wrong"));
        open();
        ProviderCard *card = m_page->card(a.id);
        QVERIFY(card->isExpanded());
        ApiConnectionTester *tester = card->tester();
        QTRY_COMPARE(tester->apiKey(), QStringLiteral("sk-wrong"));
        QTest::mouseClick(tester->testButton(), Qt::LeftButton);
        QTRY_COMPARE(tester->apiTestStatus(), ApiConnectionTester::ApiTestStatus::failure);
        // The error text combines the status code with the message from the server's error body.
        QCOMPARE(tester->apiTestError(), QStringLiteral("status code 401 bad key"));

        trigger(card->makeMenu(), QStringLiteral("Edit"));
        EditProviderView *sheet = m_page->editProviderSheet();
        QVERIFY(sheet);
        type(sheet->apiKeyField()->input(), QStringLiteral("sk-right"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_page->editProviderSheet());

        // The same tester object gets the edited key, without the card being rebuilt.
        QTRY_COMPARE(tester->apiKey(), QStringLiteral("sk-right"));
        QTest::mouseClick(tester->testButton(), Qt::LeftButton);
        QTRY_COMPARE(tester->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QCOMPARE(server.requests().at(1).header("Authorization"), QByteArray("Bearer sk-right"));
        QVERIFY(tester->badge()->isVisible());

        // Collapsing and expanding the card clears the last result and hides the badge.
        clickHeader(card);
        QVERIFY(!card->isExpanded());
        clickHeader(card);
        QVERIFY(card->isExpanded());
        QCOMPARE(tester->apiTestStatus(), ApiConnectionTester::ApiTestStatus::none);
        QVERIFY(!tester->badge()->isVisible());

        QTest::mouseClick(tester->testButton(), Qt::LeftButton);
        QTRY_COMPARE(tester->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        // Hiding and showing the window clears the result too.
        m_window->hide();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(tester->apiTestStatus(), ApiConnectionTester::ApiTestStatus::none);
        QVERIFY(!tester->badge()->isVisible());
    }

    // The edit sheet writes only what it edits: a model chosen on the card while it is open survives.
    void savingTheEditSheetKeepsAModelChosenMeanwhile()
    {
        const Provider a = add(QStringLiteral("A"), {"m1", "m2"});
        open();
        trigger(m_page->card(a.id)->makeMenu(), QStringLiteral("Edit"));
        EditProviderView *sheet = m_page->editProviderSheet();
        QVERIFY(sheet);
        // Elsewhere (the chat window's model menu, the card): another model, and a new one.
        m_f->store.setSelectedModel(a.id, QStringLiteral("m2"));
        m_f->store.addModel(a.id, QStringLiteral("m3"));
        type(sheet->baseURLField()->input(), QStringLiteral("http://127.0.0.1:10/v1"));
        type(sheet->apiKeyField()->input(), QStringLiteral("k-new"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_page->editProviderSheet());
        const Provider stored = m_f->store.providers().first();
        QCOMPARE(stored.selectedModel, QStringLiteral("m2"));
        QCOMPARE(stored.models, (QStringList{"m1", "m2", "m3"}));
        QCOMPARE(stored.baseURL, QStringLiteral("http://127.0.0.1:10/v1"));
        QCOMPARE(ProviderStoreFixture::storedKey(a.id), QStringLiteral("k-new"));
    }

    // A click on the blank part of the expanded section collapses the card, as one on its header does.
    void aClickOnTheBlankOfTheExpandedCardCollapsesIt()
    {
        const Provider a = add(QStringLiteral("A"), {"m1", "m2"});
        open();
        ProviderCard *card = m_page->card(a.id);
        QVERIFY(card->isExpanded());
        QWidget *section = card->expandedSection();
        // The left margin of the section, beside the model list: no control is there.
        const QPoint blank = section->mapTo(card, QPoint(3, section->height() / 2));
        QCOMPARE(card->childAt(blank), section);
        QTest::mouseClick(card, Qt::LeftButton, {}, blank);
        QVERIFY(!card->isExpanded());
        QCOMPARE(m_page->expandedProviderId(), std::nullopt);
        // Collapsing leaves the selected provider unchanged.
        QCOMPARE(m_f->store.selectedProviderId(), a.id);
    }

    // With a settings folder that cannot be written, adding and editing show the reason, keep the sheet
    // open, and leave list and keyring as they were.
    void saveFailuresAreShownInTheSheet()
    {
        // This test uses its own settings folder, store and defaults rather than the fixture's.
        // After the page is shown, the folder is replaced by a plain file of the same name, so
        // later writes to Kivo.conf inside it fail.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("settings"));
        QVERIFY(QDir().mkpath(folder));
        UserDefaults defaults(folder + QStringLiteral("/Kivo.conf"));
        ProviderConfigurationManager store(defaults, &m_f->service);
        const Provider a = {QUuid::createUuid(), QStringLiteral("A"), QStringLiteral("http://127.0.0.1:9/v1"), true,
                            {"m1"}, QStringLiteral("m1")};
        store.addProvider(a, QStringLiteral("sk-a"));
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_page = new ProviderConfigurationView(store, 16);
        layout->addWidget(m_page);
        m_window->resize(400, 480);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QTest::mouseClick(m_page->addProviderButton(), Qt::LeftButton);
        AddProviderView *add = m_page->addProviderSheet();
        QVERIFY(add);
        add->typePicker()->choose(ProviderTypePicker::custom);
        type(add->customFields()->nameInput(), QStringLiteral("B"));
        type(add->customFields()->baseURLField()->input(), QStringLiteral("http://127.0.0.1:9/v1"));
        type(add->newModelInput(), QStringLiteral("m"));
        QTest::keyClick(add->newModelInput()->lineEdit(), Qt::Key_Return);
        type(add->apiKeySection()->field()->input(), QStringLiteral("sk-b"));
        // The spy records each apiKeyChanged emission. It proves the new provider's key was
        // written to the keyring before the settings write failed.
        QSignalSpy storedKeys(&store, &ProviderConfigurationManager::apiKeyChanged);
        QTest::mouseClick(add->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(add->errorAlert());
        QVERIFY2(add->errorAlert()->text().startsWith(QStringLiteral("Failed to save provider: The settings file ")),
                 qPrintable(add->errorAlert()->text()));
        add->errorAlert()->buttons().first()->click();
        QVERIFY(m_page->addProviderSheet());
        QCOMPARE(store.providers(), QList<Provider>{a});
        QCOMPARE(m_page->cards().size(), 1);
        // The key went into the keyring first, and back out with the provider that could not be kept.
        QCOMPARE(storedKeys.size(), 1);
        // The first argument of the single emission is the id given to the provider that could not
        // be kept.
        const QUuid lost = storedKeys.first().first().value<QUuid>();
        QVERIFY(lost != a.id);
        QTRY_COMPARE(ProviderStoreFixture::storedKey(lost), std::nullopt);
        // Closes the add sheet without saving, so the edit sheet can be opened next.
        add->reject();

        trigger(m_page->card(a.id)->makeMenu(), QStringLiteral("Edit"));
        EditProviderView *edit = m_page->editProviderSheet();
        QVERIFY(edit);
        type(edit->baseURLField()->input(), QStringLiteral("http://127.0.0.1:10/v1"));
        type(edit->apiKeyField()->input(), QStringLiteral("sk-a2"));
        QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(edit->errorAlert());
        QVERIFY(edit->errorAlert()->text().startsWith(QStringLiteral("Failed to update provider: The settings file ")));
        QVERIFY(m_page->editProviderSheet());
        QCOMPARE(store.providers(), QList<Provider>{a});
        // The failed edit leaves A's key as it was, "sk-a".
        QTRY_COMPARE(ProviderStoreFixture::storedKey(a.id), QStringLiteral("sk-a"));
        // The store and defaults are locals that end with this test, before cleanup runs. The
        // window and page are therefore destroyed here, so they do not outlive them.
        m_page = nullptr;
        m_window.reset();
    }

    void theOptionsMenuEditsTheProvider()
    {
        const Provider a = add(QStringLiteral("A"));
        open();
        trigger(m_page->card(a.id)->makeMenu(), QStringLiteral("Edit"));
        EditProviderView *sheet = m_page->editProviderSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->provider(), a);
        QCOMPARE(sheet->apiKey(), QStringLiteral("k"));
        // One sheet at a time.
        trigger(m_page->card(a.id)->makeMenu(), QStringLiteral("Edit"));
        QCOMPARE(m_page->editProviderSheet(), sheet);
        type(sheet->apiKeyField()->input(), QStringLiteral("k-new"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_page->editProviderSheet());
        QCOMPARE(ProviderStoreFixture::storedKey(a.id), QStringLiteral("k-new"));
    }

    void modelsAreManagedOnTheCard()
    {
        const Provider a = add(QStringLiteral("A"), {"m1"});
        const Provider b = add(QStringLiteral("B"), {"m1"});
        open();
        // Clicking B's header makes B active and expands its card, so the model field and rows
        // exist.
        clickHeader(m_page->card(b.id));
        ProviderCard *card = m_page->card(b.id);
        QLineEdit *field = card->newModelField();
        field->setText(QStringLiteral(" gpt-x "));
        // Return adds the trimmed name to B, the second provider in the store.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_f->store.providers().at(1).models, (QStringList{"m1", "gpt-x"}));

        // A half-typed name survives the store's changes; the card is the same one.
        QTest::keyClicks(field, QStringLiteral("half"));
        // Selecting gpt-x updates the store, yet the page keeps the same card, the half-typed text
        // and a tester showing the new model.
        QTest::mouseClick(card->modelRows().at(1), Qt::LeftButton);
        QCOMPARE(m_f->store.providers().at(1).selectedModel, QStringLiteral("gpt-x"));
        QCOMPARE(m_page->card(b.id), card);
        QCOMPARE(field->text(), QStringLiteral("half"));
        QCOMPARE(card->tester()->model(), QStringLiteral("gpt-x"));

        // Removing through the row's own button.
        QTest::mouseClick(card->modelRows().at(0)->removeButton(), Qt::LeftButton);
        // With only gpt-x left, its row can no longer be removed.
        QCOMPARE(m_f->store.providers().at(1).models, QStringList{"gpt-x"});
        QCOMPARE(card->modelRows().size(), 1);
        QVERIFY(!card->modelRows().first()->canRemove());
        QTest::qWait(20);

        // A model chosen on an inactive card leaves the active provider alone.
        m_f->store.selectProvider(a.id);
        QTest::mouseClick(card->modelRows().first(), Qt::LeftButton);
        QCOMPARE(m_f->store.selectedProviderId(), a.id);
    }

    void theExpandedCardIsScrolledToTheMiddle()
    {
        QList<Provider> providers;
        // Ten cards in a window 360 pixels high give the scroll area something to scroll.
        for (int i = 0; i < 10; ++i)
            providers.append(add(QStringLiteral("Provider %1").arg(i)));
        open(360);
        QScrollBar *bar = m_page->scrollArea()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        ProviderCard *card = m_page->card(providers.at(6).id);
        clickHeader(card);
        // The card counts as centred when its middle, in viewport coordinates, lies within 2
        // pixels of the viewport's middle.
        const auto centred = [&] {
            const int middle = card->geometry().center().y() - bar->value();
            return qAbs(middle - m_page->scrollArea()->viewport()->height() / 2) <= 2;
        };
        // The longer 5000 ms timeout allows for the scroll to finish over several events.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 && centred(), 5000);
    }
};

QTEST_MAIN(ProviderConfigurationViewTest)
#include "tst_ProviderConfigurationView.moc"
