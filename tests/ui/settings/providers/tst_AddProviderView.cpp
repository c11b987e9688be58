// kivo-test-env: keyring
#include "engine/KeychainQueue.h"
#include "support/FakeProvider.h"
#include "support/KeyringPause.h"
#include "support/ProviderStoreFixture.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/IconButton.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/ToggleVisibilityButton.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/ApiKeyPageLink.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/DuplicateProviderInfoPanel.h"
#include "ui/settings/providers/ModelRemoveRow.h"
#include "ui/settings/providers/ProviderTypePicker.h"
#include "ui/settings/providers/TestConnectionButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Shorthands for the fixture's helpers, so tests write templateNamed("...") and type(field, text);
// they are called with no object, so both are static members.
const auto templateNamed = &ProviderStoreFixture::templateNamed;
const auto type = &ProviderStoreFixture::type;
}

// QTest runs init before each test slot and cleanup after it, so every test starts with a new
// fixture and no sheet, and no provider, key or window carries over from an earlier test.
class AddProviderViewTest : public QObject {
    Q_OBJECT
private:
    // Owns the provider store the sheet reads and saves into, plus the key and settings storage
    // the tests inspect; rebuilt in init for each test.
    std::unique_ptr<ProviderStoreFixture> m_f;
    // The sheet under test. It is held here rather than on the stack so cleanup can destroy it
    // before the fixture whose store it was built on.
    std::unique_ptr<AddProviderView> m_sheet;

    // Builds a new sheet on the current fixture's store and shows it. Calling it again destroys
    // the previous sheet. It needs init to have run first, because m_f is dereferenced.
    AddProviderView *open()
    {
        m_sheet = std::make_unique<AddProviderView>(m_f->store);
        m_sheet->show();
        return m_sheet.get();
    }
    // Walks section, then field, then input on every call, so it always reaches the current
    // sheet's key input; it is only valid after open().
    TextInputField *keyInput() const { return m_sheet->apiKeySection()->field()->input(); }
    // Fills the custom form in the order the sheet needs. Custom is picked first so the name and
    // URL fields are shown, then name, URL and key are typed. Each model is added by typing it and
    // pressing Return in the new-model input, which puts it in the list. An empty model list adds
    // nothing.
    void fillCustom(const QString &name, const QString &url, const QString &key, const QStringList &models)
    {
        m_sheet->typePicker()->choose(ProviderTypePicker::custom);
        type(m_sheet->customFields()->nameInput(), name);
        type(m_sheet->customFields()->baseURLField()->input(), url);
        type(keyInput(), key);
        for (const QString &model : models) {
            type(m_sheet->newModelInput(), model);
            QTest::keyClick(m_sheet->newModelInput()->lineEdit(), Qt::Key_Return);
        }
    }

private Q_SLOTS:
    // A new fixture per test means an empty provider store unless the test adds providers itself.
    void init() { m_f = std::make_unique<ProviderStoreFixture>(); }
    void cleanup()
    {
        // The sheet goes first, since it was built on m_f->store.
        m_sheet.reset();
        m_f.reset();
    }

    // The starting state: no type chosen, the placeholder entry first in the picker, only the key
    // section shown, no tester, and Save disabled.
    void aFreshSheetAsksForATypeAndAKey()
    {
        AddProviderView *sheet = open();
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Add Provider"));
        QCOMPARE(sheet->header()->title(), QStringLiteral("Add Provider"));
        QCOMPARE(sheet->selectedProviderType(), QString());
        QCOMPARE(sheet->typePicker()->entryTexts(),
                 (QStringList{"Select Provider", "OpenAI", "Anthropic", "Google Gemini", "OpenRouter", "Ollama", "Custom"}));
        QVERIFY(sheet->apiKeySection()->isVisible());
        QVERIFY(!sheet->customFields()->isVisible());
        QVERIFY(!sheet->modelsField()->isVisible());
        QVERIFY(!sheet->duplicatePanel()->isVisible());
        QVERIFY(!sheet->apiKeySection()->pageLink()->isVisible());
        // tester() is null while the form lacks what a connection test needs; other tests compare
        // it with nullptr to see whether testing is possible.
        QVERIFY(!sheet->tester());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QCOMPARE(sheet->saveButton()->text(), QStringLiteral("Save Provider"));
        // Save is neither default nor autoDefault, so Return in a field does not press it through
        // the dialog's default-button rule; Return saving is checked in
        // aCustomProviderNeedsEveryEntry.
        QVERIFY(!sheet->saveButton()->isDefault() && !sheet->saveButton()->autoDefault());
    }

    // The key is masked as typed. Its tooltip does not repeat it. Each click on the eye button
    // flips the echo mode between Password and Normal without touching the text.
    void theKeyStaysHiddenUntilAsked()
    {
        open();
        QLineEdit *edit = keyInput()->lineEdit();
        type(keyInput(), QStringLiteral("sk-secret-value"));
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->accessibleName(), QStringLiteral("API Key"));
        QVERIFY(!edit->toolTip().contains(QStringLiteral("sk-secret")));
        ToggleVisibilityButton *eye = m_sheet->apiKeySection()->field()->visibilityButton();
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit->text(), QStringLiteral("sk-secret-value"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }

    // A template already stored as a non-custom provider gets "(Already configured)" after its
    // entry text. A custom provider that only shares the name does not.
    void configuredTemplatesAreMarked()
    {
        m_f->add(QStringLiteral("OpenAI"), templateNamed("OpenAI").baseURL, {"m"}, QStringLiteral("m"), false);
        // A custom provider named like a template does not count.
        m_f->add(QStringLiteral("Anthropic"), QStringLiteral("http://127.0.0.1:9/v1"), {"m"}, QStringLiteral("m"), true);
        AddProviderView *sheet = open();
        QCOMPARE(sheet->typePicker()->entryTexts(),
                 (QStringList{"Select Provider", "OpenAI (Already configured)", "Anthropic", "Google Gemini",
                              "OpenRouter", "Ollama", "Custom"}));
        // It is chosen by its plain name even though the entry text carries the suffix, and
        // selectedProviderType reports the plain name.
        sheet->typePicker()->choose(QStringLiteral("OpenAI"));
        QCOMPARE(sheet->selectedProviderType(), QStringLiteral("OpenAI"));
    }

    // One row per template, with whether its key section shows a link to the provider's key page;
    // the last template shows none.
    void aNewTemplateNeedsOnlyAKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("keyPage");
        QTest::newRow("OpenAI") << "OpenAI" << true;
        QTest::newRow("Anthropic") << "Anthropic" << true;
        QTest::newRow("Google Gemini") << "Google Gemini" << true;
        QTest::newRow("OpenRouter") << "OpenRouter" << true;
        QTest::newRow("Ollama") << "Ollama" << false;
    }
    // Choosing a template loads its models and keeps Save off until a key is typed. A single space
    // turns Save on and builds a tester, but the save refuses a blank key. A padded key is then
    // stored trimmed, with the template's URL, models and selected model.
    void aNewTemplateNeedsOnlyAKey()
    {
        QFETCH(QString, name);
        QFETCH(bool, keyPage);
        AddProviderView *sheet = open();
        const Provider &preset = templateNamed(name);
        sheet->typePicker()->choose(name);
        QVERIFY(!sheet->duplicatePanel()->isVisible());
        QCOMPARE(sheet->models(), preset.models);
        QCOMPARE(sheet->apiKeySection()->pageLink()->isVisible(), keyPage);
        QVERIFY(!sheet->saveButton()->isEnabled());
        // One space is enough to enable Save and build the tester: that rule counts any typed
        // character, while the save itself judges the key after trimming.
        type(keyInput(), QStringLiteral(" "));
        QVERIFY(sheet->saveButton()->isEnabled());
        QVERIFY(sheet->tester());
        QCOMPARE(sheet->tester()->baseURL(), preset.baseURL);
        // selectedModel is dereferenced, so every template in the data rows must carry a selected
        // model.
        QCOMPARE(sheet->tester()->model(), *preset.selectedModel);
        QCOMPARE(sheet->tester()->apiKey(), QStringLiteral(" "));
        // A key of spaces alone is no key: saving it says so.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // QTRY_ polls until the alert exists, since it may appear only after the click has
        // returned.
        QTRY_VERIFY(sheet->errorAlert());
        QCOMPARE(sheet->errorAlert()->text(), QStringLiteral("Failed to save provider: The API Key field holds only "
                                                             "spaces or line breaks. Paste the key again."));
        // The alert's only button closes it so the next click reaches the sheet; the refused save
        // left the store empty.
        sheet->errorAlert()->buttons().first()->click();
        QVERIFY(m_f->store.providers().isEmpty());
        type(keyInput(), QStringLiteral(" sk-template "));

        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // The dialog's result turns Accepted only once the save completes, which may be after the
        // click returns.
        QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        QCOMPARE(m_f->store.providers().size(), 1);
        const Provider stored = m_f->store.providers().first();
        QCOMPARE(stored.name, name);
        QCOMPARE(stored.baseURL, preset.baseURL);
        QVERIFY(!stored.isCustom);
        QCOMPARE(stored.models, preset.models);
        QCOMPARE(stored.selectedModel, preset.selectedModel);
        // " sk-template " is read back as "sk-template": both ends trimmed. The key is looked up
        // by provider id in key storage, not in the provider record.
        QCOMPARE(ProviderStoreFixture::storedKey(stored.id), QStringLiteral("sk-template"));
    }

    // With the template's name and that name plus " 2" already taken, the suggested name is the
    // template name plus " 3", the next free number.
    void aSecondInstanceOfATemplateGetsAFreeName()
    {
        const QString url = templateNamed("OpenAI").baseURL;
        m_f->add(QStringLiteral("OpenAI"), url, {"m"}, QStringLiteral("m"), false);
        m_f->add(QStringLiteral("OpenAI 2"), url, {"m"}, QStringLiteral("m"), false);
        AddProviderView *sheet = open();
        sheet->typePicker()->choose(QStringLiteral("OpenAI"));
        DuplicateProviderInfoPanel *panel = sheet->duplicatePanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(sheet->suggestedProviderName(), QStringLiteral("OpenAI 3"));
        type(keyInput(), QStringLiteral("k"));
        QVERIFY(sheet->saveButton()->isEnabled());

        // Clearing the name turns Save off, since a second instance of a template needs a name of
        // its own. The placeholder then shows the template name.
        type(panel->nameInput(), QString());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QCOMPARE(panel->nameInput()->placeholder(), QStringLiteral("OpenAI"));
        type(panel->nameInput(), QStringLiteral("Work"));
        // Return in the name field saves, as Save is enabled; the new provider is last in the
        // store and keeps the template's URL under the name typed.
        QTest::keyClick(panel->nameInput()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        QCOMPARE(m_f->store.providers().last().name, QStringLiteral("Work"));
        QCOMPARE(m_f->store.providers().last().baseURL, url);
    }

    // A template replaces the custom models with its own. Choosing the empty placeholder leaves
    // the models as they were. Going back to Custom clears the models and the suggested name, but
    // the name, URL and key typed earlier stay.
    void aTypeChangeKeepsWhatWasTyped()
    {
        AddProviderView *sheet = open();
        fillCustom(QStringLiteral("Mine"), QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("k"), {"a"});
        QCOMPARE(sheet->models(), QStringList{"a"});
        sheet->typePicker()->choose(QStringLiteral("OpenRouter"));
        QCOMPARE(sheet->models(), templateNamed("OpenRouter").models);
        QVERIFY(!sheet->customFields()->isVisible());
        sheet->typePicker()->choose(QString());
        QCOMPARE(sheet->models(), templateNamed("OpenRouter").models);
        sheet->typePicker()->choose(ProviderTypePicker::custom);
        QCOMPARE(sheet->models(), QStringList());
        QCOMPARE(sheet->suggestedProviderName(), QString());
        QCOMPARE(sheet->customFields()->customName(), QStringLiteral("Mine"));
        QCOMPARE(sheet->customFields()->customBaseURL(), QStringLiteral("http://127.0.0.1:9/v1"));
        QCOMPARE(sheet->apiKeySection()->field()->key(), QStringLiteral("k"));
    }

    // Columns: the four entries, then whether saving is possible and whether a tester is built.
    void aCustomProviderNeedsEveryEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<bool>("canTest");
        const QString url = QStringLiteral("http://127.0.0.1:9/v1");
        QTest::newRow("complete") << "Mine" << url << "k" << QStringList{"m"} << true << true;
        QTest::newRow("no name") << "" << url << "k" << QStringList{"m"} << false << true;
        // Every character of this name is dropped when it is cleaned, so it counts as no name for
        // saving; testing needs no name, so the tester still exists.
        QTest::newRow("name of dropped characters") << "!!! ***" << url << "k" << QStringList{"m"} << false << true;
        QTest::newRow("no base URL") << "Mine" << "" << "k" << QStringList{"m"} << false << false;
        QTest::newRow("no key") << "Mine" << url << "" << QStringList{"m"} << false << false;
        QTest::newRow("no model") << "Mine" << url << "k" << QStringList{} << false << false;
        // All three entries are single spaces: each field holds text, so a tester is built, but
        // Save stays off.
        QTest::newRow("spaces count as typed") << " " << " " << " " << QStringList{"m"} << false << true;
        // " x! " cleans to "x": the ends are trimmed and "!" is dropped, as in
        // aCustomProviderIsStoredCleanedUp. One kept character is enough to save.
        QTest::newRow("a name with one kept character") << " x! " << url << "k" << QStringList{"m"} << true << true;
    }
    // canSave is checked both through sheet->canSave() and through the button, and the tester
    // always tests the first model in the list.
    void aCustomProviderNeedsEveryEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QStringList, models);
        QFETCH(bool, canSave);
        QFETCH(bool, canTest);
        AddProviderView *sheet = open();
        fillCustom(name, url, key, models);
        QCOMPARE(sheet->canSave(), canSave);
        QCOMPARE(sheet->saveButton()->isEnabled(), canSave);
        QCOMPARE(sheet->tester() != nullptr, canTest);
        if (canTest)
            QCOMPARE(sheet->tester()->model(), models.first());
        // Return saves only when saving is possible.
        QTest::keyClick(keyInput()->lineEdit(), Qt::Key_Return);
        // On a successful save the sheet accepts and hides; otherwise it stays open and nothing is
        // stored.
        QTRY_COMPARE(sheet->isVisible(), !canSave);
        QCOMPARE(m_f->store.providers().size(), canSave ? 1 : 0);
    }

    // Add is off for an empty field. Whitespace turns it on but adds nothing and keeps the text. "
    // llama3 " is added trimmed and the field cleared. A repeat is silently refused with its text
    // kept. A control character is refused with an alert. Rows are then checked for hover and
    // removal.
    void theModelListTrimsAndRefusesRepeats()
    {
        AddProviderView *sheet = open();
        sheet->typePicker()->choose(ProviderTypePicker::custom);
        TextInputField *field = sheet->newModelInput();
        QVERIFY(!sheet->addModelButton()->isEnabled());
        type(field, QStringLiteral("   "));
        QVERIFY(sheet->addModelButton()->isEnabled());
        QTest::mouseClick(sheet->addModelButton(), Qt::LeftButton);
        QCOMPARE(sheet->models(), QStringList());
        QCOMPARE(field->text(), QStringLiteral("   "));

        type(field, QStringLiteral(" llama3 "));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QCOMPARE(sheet->models(), QStringList{"llama3"});
        QCOMPARE(field->text(), QString());
        type(field, QStringLiteral("llama3"));
        QTest::mouseClick(sheet->addModelButton(), Qt::LeftButton);
        QCOMPARE(sheet->models(), QStringList{"llama3"});
        QCOMPARE(field->text(), QStringLiteral("llama3"));
        type(field, QStringLiteral("qwen"));
        QTest::mouseClick(sheet->addModelButton(), Qt::LeftButton);
        QCOMPARE(sheet->models(), (QStringList{"llama3", "qwen"}));
        // A name pasted with a line break inside is refused with the reason, and kept to be mended.
        field->lineEdit()->setText(QStringLiteral("gpt\nX-Injected: yes"));
        QTest::mouseClick(sheet->addModelButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->errorAlert());
        QCOMPARE(sheet->errorAlert()->text(),
                 QStringLiteral("A model name holds a line break or another control character. Type the model's "
                                "name again."));
        sheet->errorAlert()->buttons().first()->click();
        QCOMPARE(sheet->models(), (QStringList{"llama3", "qwen"}));
        QCOMPARE(field->text(), QStringLiteral("gpt\nX-Injected: yes"));

        // One row per model, in the order the models were added.
        const QList<ModelRemoveRow *> rows = sheet->modelRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1)->model(), QStringLiteral("qwen"));
        // A synthetic enter event at the centre of the second row's remove button. Hover is
        // tracked per row, so only that row reports hovered.
        const QPointF over = QRectF(rows.at(1)->removeButton()->rect()).center();
        QEnterEvent enter(over, over, rows.at(1)->removeButton()->mapToGlobal(over));
        QApplication::sendEvent(rows.at(1)->removeButton(), &enter);
        QVERIFY(rows.at(1)->isHovered());
        QVERIFY(!rows.at(0)->isHovered());
        // Removing the first row leaves only "qwen". The row count is polled because the row
        // widget may go after the model list has changed.
        QTest::mouseClick(rows.at(0)->removeButton(), Qt::LeftButton);
        QCOMPARE(sheet->models(), QStringList{"qwen"});
        QTRY_COMPARE(sheet->modelRows().size(), 1);
    }

    // A model name typed and Tab: the keyboard goes to "Add" (not past it, to the sheet's Close, where the
    // next Space would throw the form away); Space there adds the name and gives the keyboard back to the
    // field for the next one. From an empty field Tab goes on past the disabled "Add".
    void tabFromATypedModelNameGoesToAdd()
    {
        // Keys sent to the window reach the focus widget only while the window is active.
        AddProviderView *sheet = open();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        sheet->typePicker()->choose(ProviderTypePicker::custom);
        type(sheet->customFields()->nameInput(), QStringLiteral("Local"));
        type(keyInput(), QStringLiteral("k1"));
        QLineEdit *field = sheet->newModelInput()->lineEdit();
        // The keyboard starts in the new-model field, as if Tab had brought it there.
        field->setFocus(Qt::TabFocusReason);
        QWindow *window = sheet->windowHandle();
        // Typed into the window, as the keyboard does: the keys go where the keyboard is.
        const auto typeIn = [window](const QString &text) {
            // toLatin1 is enough here: every name typed in this test is plain ASCII.
            for (const QChar c : text)
                QTest::keyClick(window, c.toLatin1());
        };
        typeIn(QStringLiteral("llama3"));
        QTest::keyClick(window, Qt::Key_Tab);
        // With text typed, Tab stops on the enabled Add button; Space presses it, adds "llama3",
        // clears the field and returns focus to it.
        QCOMPARE(QApplication::focusWidget(), sheet->addModelButton());
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(sheet->models(), QStringList{"llama3"});
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->text(), QString());

        typeIn(QStringLiteral("qwen"));
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(sheet->models(), (QStringList{"llama3", "qwen"}));
        QCOMPARE(QApplication::focusWidget(), field);

        // The field is now empty, so Add is disabled and Tab passes over it. The keyboard must
        // land neither on Add nor on Close, and the typed name and key must be intact.
        QTest::keyClick(window, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        QVERIFY(next != sheet->addModelButton() && next != sheet->header()->closeButton());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->customFields()->customName(), QStringLiteral("Local"));
        QCOMPARE(sheet->apiKeySection()->field()->key(), QStringLiteral("k1"));
    }

    // The keyboard on a control that goes without the user moving it (here the result's dismiss button,
    // as a click on "Test Connection" starts a new test) goes to the control nearest to where it was: never
    // to the sheet's Close button, which the next Space would press.
    void theKeyboardOnAControlThatGoesStaysInTheForm()
    {
        // The fake provider answers requests in queue order; this first answer is a 401 with an
        // error body, so the first test fails.
        FakeProvider provider;
        provider.enqueue(FakeProvider::Answer::body(401, QByteArrayLiteral("{\"error\":{\"message\":\"bad key\"}}")));
        AddProviderView *sheet = open();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        fillCustom(QStringLiteral("Local Test"), provider.url(QStringLiteral("/v1")).toString(), QStringLiteral("k1"),
                   {"test-model"});
        // After the failed test, focus goes to the dismiss button of the failure result, the
        // control that the next test click removes.
        QTest::mouseClick(sheet->tester()->testButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::failure);
        sheet->tester()->dismissButton()->setFocus(Qt::TabFocusReason);

        // The second queued answer succeeds, so the second test ends in success.
        provider.enqueue(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hello"))));
        // The new test hides the previous result badge and its dismiss button, which held focus.
        QTest::mouseClick(sheet->tester()->testButton(), Qt::LeftButton);
        QVERIFY(!sheet->tester()->badge()->isVisible());
        // The test button is busy: the nearest control that can take the keyboard has it.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && focus->isVisible() && focus->isEnabled() && sheet->isAncestorOf(focus));
        QVERIFY(focus != sheet->header()->closeButton());
        // The queued success answer is consumed and the sheet is still open: no key press reached
        // Close.
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QVERIFY(sheet->isVisible());
    }

    // The spy counts accepted() emissions so the test can wait for exactly one save.
    void aCustomProviderIsStoredCleanedUp()
    {
        AddProviderView *sheet = open();
        QSignalSpy accepted(sheet, &QDialog::accepted);
        fillCustom(QStringLiteral("  Local Test!  "), QStringLiteral("  http://127.0.0.1:8080/v1 "), QStringLiteral("k1"),
                   {"test-model", "other"});
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(accepted.size(), 1);
        const Provider stored = m_f->store.providers().first();
        // "  Local Test!  " is stored as "Local Test": trimmed and "!" dropped. The URL is trimmed
        // too, and the first model becomes the selected one.
        QCOMPARE(stored.name, QStringLiteral("Local Test"));
        QCOMPARE(stored.baseURL, QStringLiteral("http://127.0.0.1:8080/v1"));
        QVERIFY(stored.isCustom);
        QCOMPARE(stored.models, (QStringList{"test-model", "other"}));
        QCOMPARE(stored.selectedModel, QStringLiteral("test-model"));
        // A new custom provider also becomes the store's selected provider.
        QCOMPARE(m_f->store.selectedProviderId(), stored.id);
        QCOMPARE(ProviderStoreFixture::storedKey(stored.id), QStringLiteral("k1"));
        // The key lives only in key storage: the text "k1" must not appear in the settings file.
        QVERIFY(!m_f->settingsFile().contains("k1"));
    }

    // A name already used by a stored provider is refused with a plain-text alert with one OK
    // button. The form keeps what was typed, and a new name then saves a second provider.
    void aTakenNameIsRefusedAndTheInputKept()
    {
        m_f->add(QStringLiteral("Local Test"), QStringLiteral("http://127.0.0.1:9/v1"), {"m"}, QStringLiteral("m"), true);
        AddProviderView *sheet = open();
        fillCustom(QStringLiteral("Local Test"), QStringLiteral("http://127.0.0.1:1/v1"), QStringLiteral("k2"), {"x"});
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->errorAlert());
        QMessageBox *alert = sheet->errorAlert();
        // The alert object can exist before it is shown, so visibility is waited for separately.
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(alert->text(), QStringLiteral("Failed to save provider: A provider with the name 'Local Test' already "
                                               "exists. Please choose a unique name."));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        alert->buttons().first()->click();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->customFields()->customName(), QStringLiteral("Local Test"));
        QCOMPARE(sheet->models(), QStringList{"x"});
        QCOMPARE(m_f->store.providers().size(), 1);

        type(sheet->customFields()->nameInput(), QStringLiteral("Local Test B"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(m_f->store.providers().size(), 2);
    }

    // A keyring that does not answer: the sheet stays usable and reports it once the save's time limit is up.
    void aHungKeyringIsReportedInTime()
    {
        KeychainQueue::shared().setTimeout(std::chrono::milliseconds(1000));
        AddProviderView *sheet = open();
        fillCustom(QStringLiteral("Mine"), QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("sk-mine"), {"m"});
        // Held to the end of the test, this stands for a keyring that does not answer; a positive
        // pid shows it has a process to act on.
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // Save is disabled while a save is pending, so another click cannot start a second one.
        QVERIFY(!sheet->saveButton()->isEnabled());
        // The sheet keeps answering while the keyring does not.
        type(sheet->customFields()->nameInput(), QStringLiteral("Mine 2"));
        // The 30-second wait is far above the one-second timeout, which leaves room for delays in
        // the queue.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorAlert(), 30000);
        QCOMPARE(sheet->errorAlert()->text(),
                 QStringLiteral("Failed to save provider: ") + KeychainError::timedOut().description());
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->saveButton()->isEnabled());
        QVERIFY(m_f->store.providers().isEmpty());

        // A later Save, the keyring hung still, is told the same way.
        QTest::mouseClick(sheet->errorAlert()->button(QMessageBox::Ok), Qt::LeftButton);
        // The alert must be gone before Save is clicked again, so that click reaches the sheet.
        QTRY_VERIFY(!sheet->errorAlert());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // The second save also waits out the full timeout and fails the same way, and Save is
        // enabled again afterwards.
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorAlert(), 30000);
        QCOMPARE(sheet->errorAlert()->text(),
                 QStringLiteral("Failed to save provider: ") + KeychainError::timedOut().description());
        QVERIFY(sheet->saveButton()->isEnabled());
        QVERIFY(m_f->store.providers().isEmpty());
        KeychainQueue::shared().setTimeout(KeychainQueue::defaultTimeout);
    }

    void escapeClosesWithoutSaving()
    {
        AddProviderView *sheet = open();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        fillCustom(QStringLiteral("Mine"), QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("k"), {"m"});
        QSignalSpy rejected(sheet, &QDialog::rejected);
        // No QTRY: the rejected signal has fired by the time keyClick returns.
        QTest::keyClick(keyInput()->lineEdit(), Qt::Key_Escape);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!sheet->isVisible());
        QVERIFY(m_f->store.providers().isEmpty());
    }

    void plainHttpToAnotherMachineIsFlagged_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("warned");
        QTest::newRow("https") << "https://api.example.com/v1" << false;
        QTest::newRow("http elsewhere") << "http://example.com/v1" << true;
        QTest::newRow("http by address") << "http://192.0.2.7:8000/v1" << true;
        QTest::newRow("upper-case scheme") << "HTTP://example.com/v1" << true;
        QTest::newRow("localhost") << "http://localhost:11434/v1" << false;
        QTest::newRow("loopback address") << "http://127.0.0.1:8080/v1" << false;
        QTest::newRow("loopback v6") << "http://[::1]:8080/v1" << false;
        QTest::newRow("half typed") << "http://" << false;
    }
    void plainHttpToAnotherMachineIsFlagged()
    {
        QFETCH(QString, url);
        QFETCH(bool, warned);
        AddProviderView *sheet = open();
        fillCustom(QStringLiteral("Mine"), url, QStringLiteral("k"), {"m"});
        // The warning shows under the base URL field.
        QCOMPARE(sheet->customFields()->baseURLField()->insecureWarning()->isVisible(), warned);
        // A warning never stops the save.
        QCOMPARE(sheet->saveButton()->isEnabled(), true);
    }

    // One test click sends exactly one request to the fake provider. It carries the key as a
    // Bearer token and asks for no streaming.
    void theTestReachesTheProviderOnce()
    {
        FakeProvider provider;
        provider.enqueue(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hello"))));
        AddProviderView *sheet = open();
        fillCustom(QStringLiteral("Local Test"), provider.url(QStringLiteral("/v1")).toString(), QStringLiteral("k1"),
                   {"test-model"});
        QVERIFY(sheet->tester());
        QTest::mouseClick(sheet->tester()->testButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(provider.requests().first().header("Authorization"), QByteArray("Bearer k1"));
        // toBool(true) yields true when "stream" is absent, so this passes only if the request
        // body sets stream to false explicitly.
        QCOMPARE(provider.requests().first().json().value("stream").toBool(true), false);
        // Testing stores nothing and configures nothing.
        QVERIFY(m_f->store.providers().isEmpty());
        // Neither the store nor the service is changed by a test.
        QVERIFY(!m_f->service.isConfigured());
    }

    // Whatever the form holds, the actions the user needs next are in view in the sheet's first view: the
    // sheet takes the height of its form, up to its screen, and only a longer form scrolls, Save still in
    // view. The window manager may resize it, never past the screen. A failed test brings its error into view.
    void theSheetShowsItsActionsWithoutScrolling()
    {
        // This queued 401 is consumed only by the test click at the end, so the failure badge can
        // be checked for being in view.
        FakeProvider provider;
        provider.enqueue(FakeProvider::Answer::body(401, QByteArrayLiteral("{\"error\":{\"message\":\"bad key\"}}")));
        AddProviderView *sheet = open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The available geometry leaves out panels and taskbars, so it is the room the sheet may
        // really use.
        const QRect screen = sheet->screen()->availableGeometry();
        // A widget is in view when it is visible and lies wholly inside the sheet; one inside the
        // scroll area must also lie wholly inside its viewport at the current scroll position.
        const auto inView = [sheet](QWidget *widget) {
            QWidget *viewport = sheet->scrollArea()->viewport();
            const QRect at(widget->mapTo(sheet, QPoint(0, 0)), widget->size());
            const bool scrolled = sheet->scrollArea()->isAncestorOf(widget);
            if (!widget->isVisible() || !sheet->rect().contains(at))
                return false;
            return !scrolled || viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
        };
        // Between its bounds, which leave room to resize it, and those within the screen.
        const auto onScreen = [&] {
            const QSize least = sheet->minimumSize();
            const QSize most = sheet->maximumSize();
            const QSize size = sheet->size();
            return least.width() <= size.width() && least.height() <= size.height() && size.width() <= most.width()
                   && size.height() <= most.height() && most.width() <= screen.width()
                   && most.height() <= screen.height() && least != most && screen.contains(sheet->frameGeometry());
        };
        // Every layout the entries changed, and the sheet's own fit after them, done.
        const auto settle = [] {
            // Four rounds, because one layout pass can post further layout requests, as nested
            // layouts and the sheet's own resize follow one another.
            for (int round = 0; round < 4; ++round) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
        };

        // A template and its key.
        sheet->typePicker()->choose(QStringLiteral("OpenAI"));
        type(keyInput(), QStringLiteral("k1"));
        QTRY_VERIFY(sheet->tester());
        settle();
        QVERIFY(inView(sheet->tester()->testButton()) && inView(sheet->saveButton()));
        QVERIFY(onScreen());
        // The form fits, so the view has not been scrolled.
        QCOMPARE(sheet->scrollArea()->verticalScrollBar()->value(), 0);

        // Custom, with two models.
        fillCustom(QStringLiteral("Local Test"), provider.url(QStringLiteral("/v1")).toString(), QStringLiteral("k1"),
                   {"m1", "m2"});
        QTRY_COMPARE(sheet->modelRows().size(), 2);
        settle();
        QCOMPARE(sheet->scrollArea()->verticalScrollBar()->value(), 0);
        QVERIFY(inView(sheet->tester()->testButton()) && inView(sheet->saveButton()));
        QVERIFY(onScreen());

        // Models enough for a form taller than the screen: it scrolls.
        for (const char *model : {"m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12", "m13", "m14"}) {
            type(sheet->newModelInput(), QString::fromLatin1(model));
            QTest::keyClick(sheet->newModelInput()->lineEdit(), Qt::Key_Return);
        }
        QTRY_COMPARE(sheet->modelRows().size(), 14);
        settle();
        QVERIFY(sheet->scrollArea()->verticalScrollBar()->maximum() > 0);
        QVERIFY(onScreen());
        // The sheet grows to within 40 pixels of the screen's height before its form starts to
        // scroll, with Save still in view.
        QVERIFY(sheet->frameGeometry().height() > screen.height() - 40);
        QVERIFY(inView(sheet->saveButton()));

        // Back at the top before the failing test, so the error badge comes into view only if the
        // sheet scrolls to it.
        sheet->scrollArea()->verticalScrollBar()->setValue(0);
        QTest::mouseClick(sheet->tester()->testButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::failure);
        QTRY_VERIFY(inView(sheet->tester()->badge()));
        QVERIFY(inView(sheet->saveButton()));
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot in order. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AddProviderViewTest)
#include "tst_AddProviderView.moc"
