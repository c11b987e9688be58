// kivo-test-env: keyring
#include "engine/KeychainHelper.h"
#include "engine/Uuid.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyPageLink.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CapsuleBadge.h"
#include "ui/settings/providers/EditProviderView.h"
#include "ui/settings/providers/TestConnectionButton.h"
#include "support/ProviderStoreFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Short aliases for the fixture's static helpers, used throughout the slots.
const auto templateNamed = &ProviderStoreFixture::templateNamed;
const auto type = &ProviderStoreFixture::type;
}

class EditProviderViewTest : public QObject {
    Q_OBJECT
private:
    // The fixture is rebuilt for each slot; the sheet is built on m_f->store, so cleanup destroys
    // it before the fixture.
    std::unique_ptr<ProviderStoreFixture> m_f;
    std::unique_ptr<EditProviderView> m_sheet;

    // Replaces any sheet opened earlier in the same slot, destroying it first.
    EditProviderView *open(const Provider &provider)
    {
        m_sheet = std::make_unique<EditProviderView>(provider, m_f->store);
        m_sheet->show();
        return m_sheet.get();
    }
    // The fifth argument to add marks the provider as custom; the key "k1" is what later slots
    // expect to find still stored when a save is refused.
    Provider addCustom(const QStringList &models = {"a", "b"}, const std::optional<QString> &selected = QStringLiteral("b"))
    {
        return m_f->add(QStringLiteral("Local Test"), QStringLiteral("http://127.0.0.1:9/v1"), models, selected, true,
                        QStringLiteral("k1"));
    }

private Q_SLOTS:
    void init() { m_f = std::make_unique<ProviderStoreFixture>(); }
    void cleanup()
    {
        m_sheet.reset();
        m_f.reset();
    }

    // An empty templateName makes a custom provider that still takes OpenAI's address and models,
    // so only the custom flag separates it from the template rows; the key-page link shows for
    // OpenAI rows only.
    void theSheetShowsTheStoredProvider_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("templateName"); // empty: custom
        QTest::addColumn<bool>("keyPage");
        QTest::newRow("OpenAI") << "OpenAI" << "OpenAI" << true;
        QTest::newRow("renamed second instance") << "OpenAI 2" << "OpenAI" << true;
        QTest::newRow("Ollama") << "Ollama" << "Ollama" << false;
        QTest::newRow("custom at a template's address") << "Mine" << "" << false;
    }
    void theSheetShowsTheStoredProvider()
    {
        QFETCH(QString, name);
        QFETCH(QString, templateName);
        QFETCH(bool, keyPage);
        const bool isCustom = templateName.isEmpty();
        const Provider &preset = templateNamed(isCustom ? QStringLiteral("OpenAI") : templateName);
        const Provider provider = m_f->add(name, preset.baseURL, preset.models, preset.selectedModel, isCustom,
                                           QStringLiteral("sk-stored"));
        EditProviderView *sheet = open(provider);
        QCOMPARE(sheet->header()->title(), QStringLiteral("Edit Provider"));
        QCOMPARE(sheet->saveButton()->text(), QStringLiteral("Save Changes"));
        // Only a custom provider gets an editable base URL field; template rows show the address
        // as text instead.
        QCOMPARE(sheet->baseURLField() != nullptr, isCustom);
        QCOMPARE(sheet->apiKey(), QStringLiteral("sk-stored"));
        QCOMPARE(sheet->apiKeyField()->input()->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(sheet->keyPageLink()->isVisible(), keyPage);
        const QStringList labels = ProviderStoreFixture::shownTexts(sheet);
        QVERIFY(labels.contains(name));
        QVERIFY(labels.contains(preset.baseURL));
        // A custom provider shows exactly one capsule badge, a template provider none.
        QCOMPARE(sheet->findChildren<CapsuleBadge *>().size(), isCustom ? 1 : 0);
        QVERIFY(sheet->tester());
        QCOMPARE(sheet->tester()->model(), *preset.selectedModel);
        QVERIFY(sheet->saveButton()->isEnabled());
    }

    // Return in the key field saves; the provider list is unchanged, only the keyring entry holds
    // the new key, and the settings file never contains it.
    void replacingTheKeyKeepsEverythingElse()
    {
        const Provider provider = m_f->add(QStringLiteral("OpenAI"), templateNamed("OpenAI").baseURL, {"a"},
                                           QStringLiteral("a"), false, QStringLiteral("old"));
        EditProviderView *sheet = open(provider);
        QSignalSpy accepted(sheet, &QDialog::accepted);
        type(sheet->apiKeyField()->input(), QStringLiteral("new-key"));
        QTest::keyClick(sheet->apiKeyField()->input()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(ProviderStoreFixture::storedKey(provider.id), QStringLiteral("new-key"));
        QCOMPARE(m_f->store.providers(), QList<Provider>{provider});
        QVERIFY(!m_f->settingsFile().contains("new-key"));
    }

    void aCustomBaseURLAndTheKeyAreSavedTrimmed()
    {
        const Provider provider = addCustom();
        EditProviderView *sheet = open(provider);
        type(sheet->baseURLField()->input(), QStringLiteral("  http://127.0.0.1:8080/v2 \t"));
        QCOMPARE(sheet->tester()->baseURL(), QStringLiteral("http://127.0.0.1:8080/v2"));
        type(sheet->apiKeyField()->input(), QStringLiteral(" k3 "));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        Provider expected = provider;
        expected.baseURL = QStringLiteral("http://127.0.0.1:8080/v2");
        QCOMPARE(m_f->store.providers(), QList<Provider>{expected});
        QCOMPARE(ProviderStoreFixture::storedKey(provider.id), QStringLiteral("k3"));
    }

    // Keys are pasted, often with a line break: the one at the end goes, one inside is refused with a
    // message naming the field, and neither the key nor the base URL with one inside is stored.
    void pastedTextWithLineBreaks_data()
    {
        // An empty alert means the save succeeds; stored is the key expected in the keyring
        // afterwards, the original "k1" whenever the save is refused.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("alert");
        QTest::newRow("a key with a line break after it") << "sk-new\n" << "http://127.0.0.1:9/v1" << "sk-new" << "";
        QTest::newRow("a key with a line break inside")
            << "sk-new\nX-Injected: yes" << "http://127.0.0.1:9/v1" << "k1"
            << "The API Key field holds a line break or another control character inside the key. Paste the key "
               "again.";
        QTest::newRow("a base URL with a line break inside")
            << "sk-new" << "http://127.0.0.1:9/v1\nX-Injected: yes" << "k1"
            << "The Base URL field holds a line break or another control character. Type the address again.";
    }
    void pastedTextWithLineBreaks()
    {
        QFETCH(QString, key);
        QFETCH(QString, baseURL);
        QFETCH(QString, stored);
        QFETCH(QString, alert);
        const Provider provider = addCustom();
        EditProviderView *sheet = open(provider);
        // Selecting all and pasting replaces the field's whole contents, and unlike typing, brings
        // the line breaks in intact.
        const auto paste = [](TextInputField *field, const QString &text) {
            field->lineEdit()->selectAll();
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(field->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        };
        paste(sheet->apiKeyField()->input(), key);
        paste(sheet->baseURLField()->input(), baseURL);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        if (alert.isEmpty()) {
            QTRY_COMPARE(sheet->result(), int(QDialog::Accepted));
        } else {
            QTRY_VERIFY(sheet->errorAlert());
            QCOMPARE(sheet->errorAlert()->text(), QStringLiteral("Failed to update provider: ") + alert);
            QVERIFY(sheet->isVisible());
            QCOMPARE(m_f->store.providers(), QList<Provider>{provider});
        }
        QCOMPARE(ProviderStoreFixture::storedKey(provider.id), std::optional<QString>(stored));
    }

    // Clearing the key disables Save and removes the tester, and Return then leaves the sheet
    // open; a single space counts as a key again. Clearing the custom base URL has the same
    // effect, and the stored key stays "k1".
    void savingNeedsAKeyAndACustomBaseURL()
    {
        const Provider provider = addCustom();
        EditProviderView *sheet = open(provider);
        TextInputField *key = sheet->apiKeyField()->input();
        type(key, QString());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(!sheet->tester());
        QTest::keyClick(key->lineEdit(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        type(key, QStringLiteral(" "));
        QVERIFY(sheet->saveButton()->isEnabled());
        type(sheet->baseURLField()->input(), QString());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTest::keyClick(sheet->baseURLField()->input()->lineEdit(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QCOMPARE(ProviderStoreFixture::storedKey(provider.id), QStringLiteral("k1"));
    }

    void theTestUsesTheSelectedOrFirstModel_data()
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<std::optional<QString>>("selected");
        // A null string, not an empty one, means no tester, since the slot tests it with isNull.
        QTest::addColumn<QString>("tested"); // null: no tester
        QTest::newRow("selected") << QStringList{"a", "b"} << std::optional<QString>("b") << "b";
        QTest::newRow("first") << QStringList{"a", "b"} << std::optional<QString>() << "a";
        QTest::newRow("no models") << QStringList{} << std::optional<QString>() << QString();
    }
    void theTestUsesTheSelectedOrFirstModel()
    {
        QFETCH(QStringList, models);
        QFETCH(std::optional<QString>, selected);
        QFETCH(QString, tested);
        EditProviderView *sheet = open(addCustom(models, selected));
        QCOMPARE(sheet->tester() != nullptr, !tested.isNull());
        if (sheet->tester()) {
            QCOMPARE(sheet->tester()->model(), tested);
            QCOMPARE(sheet->tester()->apiKey(), QStringLiteral("k1"));
        }
    }

    // Deleting the provider behind the sheet's back makes Save fail; afterwards the sheet keeps
    // the typed "k9", and the keyring holds no key at all, so the failed update wrote none.
    void aFailedSaveKeepsTheSheetOpen()
    {
        const Provider provider = addCustom();
        EditProviderView *sheet = open(provider);
        type(sheet->apiKeyField()->input(), QStringLiteral("k9"));
        m_f->store.deleteProvider(provider);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->errorAlert());
        QMessageBox *alert = sheet->errorAlert();
        QCOMPARE(alert->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(alert->text(), QStringLiteral("Failed to update provider: No provider was found with the identifier ")
                                    + Uuid::text(provider.id) + QStringLiteral("."));
        alert->buttons().first()->click();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->apiKey(), QStringLiteral("k9"));
        QCOMPARE(ProviderStoreFixture::storedKey(provider.id), std::nullopt);
    }

    // Test Connection and Save are in view in the sheet's first view, for a custom provider with its base
    // URL and two models as for a template.
    void theActionsAreInViewWithoutScrolling_data()
    {
        QTest::addColumn<bool>("isCustom");
        QTest::newRow("custom, two models") << true;
        QTest::newRow("OpenAI") << false;
    }
    void theActionsAreInViewWithoutScrolling()
    {
        QFETCH(bool, isCustom);
        const Provider &preset = templateNamed(QStringLiteral("OpenAI"));
        const Provider provider = isCustom ? addCustom()
                                           : m_f->add(QStringLiteral("OpenAI"), preset.baseURL, preset.models,
                                                      preset.selectedModel, false, QStringLiteral("sk-stored"));
        EditProviderView *sheet = open(provider);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_VERIFY(sheet->tester());
        // A widget inside the scroll area is measured against its viewport, anything else against
        // the sheet; it counts as in view only when visible and wholly inside that rectangle.
        const auto inView = [sheet](QWidget *widget) {
            QWidget *area = sheet->scrollArea()->isAncestorOf(widget) ? sheet->scrollArea()->viewport() : sheet;
            const QRect at(widget->mapTo(area, QPoint(0, 0)), widget->size());
            return widget->isVisible() && area->rect().contains(at);
        };
        QTRY_VERIFY(inView(sheet->tester()->testButton()));
        QVERIFY(inView(sheet->saveButton()));
        QCOMPARE(sheet->scrollArea()->verticalScrollBar()->value(), 0);
        // The window manager may resize it, within the screen.
        const QRect screen = sheet->screen()->availableGeometry();
        // Different minimum and maximum sizes mean the sheet can be resized, and the maximum must
        // still fit the available screen area.
        QVERIFY(sheet->minimumSize() != sheet->maximumSize());
        QVERIFY(sheet->maximumWidth() <= screen.width() && sheet->maximumHeight() <= screen.height());
        QVERIFY(screen.contains(sheet->frameGeometry()));
    }

    void withoutAStoredKeyTheFieldStartsEmpty()
    {
        const Provider provider = addCustom();
        // The key is removed straight from the keyring, and a fresh store is built, so nothing
        // already in memory can hold the old key.
        KeychainHelper::remove(ProviderConfigurationManager::accountName(provider.id));
        // A new run: the store has not seen the key.
        ProviderConfigurationManager store(m_f->defaults, &m_f->service);
        m_sheet = std::make_unique<EditProviderView>(provider, store);
        m_sheet->show();
        EditProviderView *sheet = m_sheet.get();
        // Keyring work runs in order: once a later read has answered, the sheet's has too.
        bool answered = false;
        // The callback fires only after the sheet's earlier read, since keyring work runs in
        // order.
        store.requestApiKey(provider, sheet, [&answered](const auto &, const auto &) { answered = true; });
        QTRY_VERIFY(answered);
        QCOMPARE(sheet->apiKey(), QString());
        QVERIFY(!sheet->saveButton()->isEnabled());
        // The sheet is built on the local store, so it must go before that store does at the end
        // of the slot.
        m_sheet.reset();
    }
};

QTEST_MAIN(EditProviderViewTest)
#include "tst_EditProviderView.moc"
