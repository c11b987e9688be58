// kivo-test-env: keyring
#include "app/state/AppState.h"
#include "app/state/HotKeyRegistry.h"
#include "engine/KeychainHelper.h"
#include "engine/OpenAIService.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/ProviderStoreFixture.h"
#include "support/SmallDisk.h"
#include "ui/settings/HotkeysSettingsView.h"
#include "ui/settings/SaveFailureAlert.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsToggleField.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/settings/UiSettingsView.h"
#include "ui/settings/personas/PersonaEditView.h"
#include "ui/settings/personas/PersonaPageButton.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/ProviderConfigurationView.h"
#include "ui/settings/providers/ProviderTypePicker.h"
#include "ui/design/ProminentButton.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// This runs during static initialisation, before QTEST_MAIN's main and before any test, so each
// SmallDisk created later is mounted inside the private mount namespace entered here.
static const bool privateMounts = SmallDisk::enterPrivateMounts();

namespace {

// A user's providers, the kind of list a full disk used to cut short.
QList<Provider> someProviders()
{
    // The list holds six providers with 40 long model names each, which makes the encoded file
    // large enough that half its size is a real shortfall. Each call creates fresh ids.
    QList<Provider> providers;
    for (int i = 0; i < 6; ++i) {
        QStringList models;
        for (int m = 0; m < 40; ++m)
            models.append(QStringLiteral("model-%1-with-a-long-name").arg(m));
        providers.append({QUuid::createUuid(), QStringLiteral("Provider %1").arg(i),
                          QStringLiteral("http://127.0.0.1:9/v1"), true, models, models.first()});
    }
    return providers;
}

// This forwards to the fixture's typing helper so that the sheets receive keyboard input as they
// would from a user.
void type(TextInputField *field, const QString &text)
{
    ProviderStoreFixture::type(field, text);
}

}

// The settings window over a settings file on a disk with less room left than the file needs: every kind
// of change a user makes there is either saved or, when the file cannot take it, not made, with the file
// left byte for byte as it was and a message saying so.
class SettingsSaveFailuresTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<OpenAIService> m_service;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<PersonaManager> m_personas;
    std::unique_ptr<ProviderConfigurationManager> m_providers;
    std::unique_ptr<SettingsView> m_view;
    // This is the provider list seeded by open(). After a failed save, the manager must still hold
    // exactly this list.
    QList<Provider> m_stored;
    // These are the file's bytes once the window is up and before the disk is filled. Every
    // failure test compares the file against them.
    QByteArray m_before;

    // UserDefaults is built on this path, so every save the window makes lands on the small disk.
    QString path() const { return m_disk->folder() + QStringLiteral("/Kivo/Kivo.conf"); }
    QByteArray file() const { return SmallDisk::contents(path()); }

    // Opens the window on the tab, then fills the disk.
    bool open(const QString &tab)
    {
        // Each test gets a new temporary directory and a new 2 MiB disk. Any step that fails
        // returns false, and the test's QVERIFY reports it.
        m_root = std::make_unique<QTemporaryDir>();
        m_disk = std::make_unique<SmallDisk>(m_root->filePath(QStringLiteral("config")), 2 * 1024 * 1024);
        if (!m_disk->isMounted())
            return false;
        m_defaults = std::make_unique<UserDefaults>(path());
        m_stored = someProviders();
        // The seeded tab is checked against the opened view below, which shows that the view reads
        // its starting tab from this file.
        if (!m_defaults->writeNow({{SettingsKeys::providers, Provider::encodeList(m_stored)},
                                   {SettingsKeys::selectedProvider, Uuid::text(m_stored.first().id)},
                                   {SettingsKeys::lastSelectedSettingsTab, tab}}))
            return false;
        m_service = std::make_unique<OpenAIService>();
        m_state = std::make_unique<AppState>(*m_defaults);
        m_personas = std::make_unique<PersonaManager>(*m_defaults);
        m_providers = std::make_unique<ProviderConfigurationManager>(*m_defaults, m_service.get());
        m_view = std::make_unique<SettingsView>(*m_state, *m_providers, *m_personas, nullptr, *m_defaults);
        m_view->resize(760, 640);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            return false;
        if (m_view->selectedTab() != tab)
            return false;
        // The bytes are captured after the window has opened, so anything written while opening is
        // part of the baseline.
        m_before = file();
        // The check for "Provider 5" shows that all six providers reached the file. The disk is
        // then filled to leave half the file's size free: for a 40,000-byte file, 20,000 bytes
        // remain, which is too little for a full rewrite.
        return m_before.contains("Provider 5") && m_disk->fillLeaving(m_before.size() / 2);
    }

    // The window's alert, its reason checked; closed again.
    void expectAlert(QMessageBox *alert)
    {
        QVERIFY(alert);
        QCOMPARE(alert->text(), SaveFailureAlert::title);
        // The informative text must begin with the file path and the no-space reason. The message
        // may carry more after that.
        QVERIFY2(alert->informativeText().startsWith(QStringLiteral("The settings file ") + path()
                                                     + QStringLiteral(" could not be written (No space left on device).")),
                 qPrintable(alert->informativeText()));
        // The first button dismisses the alert, so no modal box is left for cleanup.
        alert->buttons().first()->click();
    }

    // Nothing of it reached the file or the stores.
    void expectNothingChanged()
    {
        QCOMPARE(file(), m_before);
        QCOMPARE(m_providers->providers(), m_stored);
        // No personas were seeded, so the list must stay empty.
        QVERIFY(m_personas->personas().isEmpty());
    }

private Q_SLOTS:
    void init()
    {
        // The check runs in init, so each test is skipped on its own when a small disk cannot be
        // mounted.
        if (!SmallDisk::available())
            QSKIP("a private mount namespace for a small disk needs root");
    }
    // The objects are reset in reverse order of dependency. The view goes first, then the managers
    // and the state that hold references to m_defaults, then the defaults, then the disk, and the
    // temporary directory last.
    void cleanup()
    {
        m_view.reset();
        m_providers.reset();
        m_personas.reset();
        m_state.reset();
        m_service.reset();
        m_defaults.reset();
        m_disk.reset();
        m_root.reset();
    }

    void aTabThatCannotBeRememberedIsTold()
    {
        QVERIFY(open(QStringLiteral("Providers")));
        SettingsTabBar *bar = m_view->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar->indexOfTag(QStringLiteral("About"))).center());
        // The visible tab does change, while the remembered tab stays as it was. The alert appears
        // later, which is why QTRY polls for it.
        QCOMPARE(m_view->selectedTab(), QStringLiteral("About"));
        QCOMPARE(m_defaults->string(SettingsKeys::lastSelectedSettingsTab), QStringLiteral("Providers"));
        QTRY_VERIFY(m_view->saveFailureAlert());
        expectAlert(m_view->saveFailureAlert());
        expectNothingChanged();
    }

    void aSwitchThatCannotBeSavedTurnsBack()
    {
        QVERIFY(open(QStringLiteral("UI")));
        auto *pane = qobject_cast<UiSettingsView *>(m_view->page(QStringLiteral("UI")));
        QVERIFY(pane);
        ToggleSwitch *hover = pane->toggleField(QStringLiteral("Enable window hover"))->toggle();
        QVERIFY(!hover->isChecked());
        QTest::mouseClick(hover, Qt::LeftButton, {}, hover->rect().center());
        QTRY_VERIFY(m_view->saveFailureAlert());
        // The switch turns back on its own once the save fails.
        QVERIFY(!hover->isChecked());
        QVERIFY(!m_defaults->boolValue(SettingsKeys::enableWindowHover));
        expectAlert(m_view->saveFailureAlert());
        expectNothingChanged();

        // With room again the same click is saved.
        m_disk->empty();
        QTest::mouseClick(hover, Qt::LeftButton, {}, hover->rect().center());
        QVERIFY(hover->isChecked());
        QVERIFY(m_defaults->boolValue(SettingsKeys::enableWindowHover));
        QVERIFY(file().contains("kivo.enableWindowHover=true"));
        QVERIFY(file().contains("Provider 5"));
        // A short wait shows that no late alert follows a successful save.
        QTest::qWait(50);
        QVERIFY(!m_view->saveFailureAlert());
    }

    void aShortcutThatCannotBeSavedIsNotTaken()
    {
        QVERIFY(open(QStringLiteral("Hotkeys")));
        auto *pane = qobject_cast<HotkeysSettingsView *>(m_view->page(QStringLiteral("Hotkeys")));
        QVERIFY(pane);
        HotKeyRegistry *registry = m_state->hotKeyRegistry();
        const std::optional<QKeySequence> before = registry->shortcut(QStringLiteral("toggleApp"));
        ShortcutRecorder *recorder = pane->recorder(QStringLiteral("toggleApp"));
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTRY_VERIFY(recorder->hasFocus());
        // The recorder takes Ctrl+Alt+J. The alert may take up to 10 s, and afterwards the
        // recorder falls back to the previous shortcut, or to an empty sequence if none was set.
        QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->saveFailureAlert(), 10000);
        QCOMPARE(registry->shortcut(QStringLiteral("toggleApp")), before);
        QTRY_COMPARE(recorder->keySequence(), before.value_or(QKeySequence()));
        expectAlert(m_view->saveFailureAlert());
        expectNothingChanged();
    }

    void aPersonaThatCannotBeSavedKeepsItsSheet()
    {
        QVERIFY(open(QStringLiteral("Personas")));
        auto *page = qobject_cast<SystemPromptSettingsView *>(m_view->page(QStringLiteral("Personas")));
        QVERIFY(page);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        PersonaEditView *sheet = page->editorSheet();
        QVERIFY(sheet);
        type(sheet->nameField(), QStringLiteral("Reviewer"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // The persona sheet reports the failure itself, synchronously. The sheet stays open and
        // keeps the typed name, so the user can try again.
        QVERIFY(sheet->alert());
        QVERIFY2(sheet->alert()->text().startsWith(QStringLiteral("Failed to save persona: The settings file ")),
                 qPrintable(sheet->alert()->text()));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->nameField()->lineEdit()->text(), QStringLiteral("Reviewer"));
        // The sheet tells it; the page adds no second alert.
        QTest::qWait(50);
        QVERIFY(!page->saveFailureAlert());
        expectNothingChanged();
    }

    void aProviderThatCannotBeSavedKeepsItsSheet()
    {
        QVERIFY(open(QStringLiteral("Providers")));
        auto *page = qobject_cast<ProviderConfigurationView *>(m_view->page(QStringLiteral("Providers")));
        QVERIFY(page);
        QTest::mouseClick(page->addProviderButton(), Qt::LeftButton);
        AddProviderView *sheet = page->addProviderSheet();
        QVERIFY(sheet);
        sheet->typePicker()->choose(ProviderTypePicker::custom);
        type(sheet->customFields()->nameInput(), QStringLiteral("Mine"));
        type(sheet->customFields()->baseURLField()->input(), QStringLiteral("http://127.0.0.1:9/v1"));
        type(sheet->newModelInput(), QStringLiteral("m"));
        // Return in the new-model input adds "m" to the sheet's models before saving.
        QTest::keyClick(sheet->newModelInput()->lineEdit(), Qt::Key_Return);
        type(sheet->apiKeySection()->field()->input(), QStringLiteral("sk-mine"));
        // The spy is created before Save, so the key is stored during the save attempt.
        QSignalSpy storedKeys(m_providers.get(), &ProviderConfigurationManager::apiKeyChanged);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorAlert(), 10000);
        QVERIFY2(sheet->errorAlert()->text().startsWith(QStringLiteral("Failed to save provider: The settings file ")),
                 qPrintable(sheet->errorAlert()->text()));
        QVERIFY(sheet->isVisible());
        QVERIFY(!page->saveFailureAlert());
        expectNothingChanged();
        // Its key went into the keyring first, and out again with the provider that could not be kept.
        QCOMPARE(storedKeys.size(), 1);
        // The signal carries the provider's id. The key stored under that id must end up removed
        // from the keyring.
        QTRY_COMPARE(ProviderStoreFixture::storedKey(storedKeys.first().first().value<QUuid>()), std::nullopt);
    }
};

// QTEST_MAIN runs init, each test slot and cleanup in turn. The .moc include compiles the Q_OBJECT
// class declared in this file.
QTEST_MAIN(SettingsSaveFailuresTest)
#include "tst_SettingsSaveFailures.moc"
