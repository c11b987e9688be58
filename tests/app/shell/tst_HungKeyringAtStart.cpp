// kivo-test-env: x11
// kivo-test-env: keyring
// The application started as main() starts it while the keyring daemon hangs: the key read ahead once the
// window is up and the first request's read both hang, and a provider added through the Settings sheet
// still reports its failure (the keyring did not answer) instead of waiting on theirs for good.
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsWindow.h"
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "engine/ChatViewModel.h"
#include "engine/KeychainError.h"
#include "engine/KeychainHelper.h"
#include "engine/KeychainQueue.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/KeyringPause.h"
#include "support/ProviderStoreFixture.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/ProviderConfigurationView.h"
#include "ui/settings/providers/ProviderTypePicker.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds limit(2000);
constexpr int windowManagerTimeout = 30000;

}

class HungKeyringAtStartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSaveFailsAtItsOwnTimeLimitBehindHungReads()
    {
        KivoApp::setUpApplication();
        const Provider stored{QUuid::createUuid(), QStringLiteral("Remote"), QStringLiteral("http://127.0.0.1:9/v1"),
                              true, {QStringLiteral("m")}, QStringLiteral("m")};
        UserDefaults::standard().setData(SettingsKeys::providers, Provider::encodeList({stored}));
        UserDefaults::standard().setString(SettingsKeys::selectedProvider, Uuid::text(stored.id));
        KeychainHelper::save(ProviderConfigurationManager::accountName(stored.id), QStringLiteral("sk-remote"));
        KeychainQueue::shared().setTimeout(limit);

        // Stopped before the application starts, as main() starts it: the keyring held until the window is up.
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);
        KeychainQueue::shared().hold();
        KivoApp kivo;
        kivo.launch();
        QTRY_VERIFY_WITH_TIMEOUT(kivo.hasFinishedLaunching(), windowManagerTimeout);

        // The first message: its request waits for the key, which hangs.
        ChatViewModel &chat = *AppState::shared().chatAppState()->chatViewModel();
        auto *editor = kivo.mainWindow()->findChild<InputTextEditorView *>();
        QVERIFY(editor);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("hello"));
        bool answered = false;
        connect(&chat, &ChatViewModel::isProcessingChanged, this, [&] {
            if (!chat.isProcessing())
                answered = true;
        });
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!chat.messages().isEmpty());

        // A provider added through the Settings sheet meanwhile.
        kivo.openSettings();
        SettingsWindow *settings = kivo.settingsWindow();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings, windowManagerTimeout));
        auto *providers = qobject_cast<ProviderConfigurationView *>(settings->settingsView()->page(QStringLiteral("Providers")));
        QVERIFY(providers);
        QTest::mouseClick(providers->addProviderButton(), Qt::LeftButton);
        AddProviderView *sheet = providers->addProviderSheet();
        QVERIFY(sheet);
        sheet->typePicker()->choose(ProviderTypePicker::custom);
        ProviderStoreFixture::type(sheet->customFields()->nameInput(), QStringLiteral("Added"));
        ProviderStoreFixture::type(sheet->customFields()->baseURLField()->input(), QStringLiteral("http://127.0.0.1:9/v1"));
        ProviderStoreFixture::type(sheet->apiKeySection()->field()->input(), QStringLiteral("sk-added"));
        ProviderStoreFixture::type(sheet->newModelInput(), QStringLiteral("m"));
        QTest::keyClick(sheet->newModelInput()->lineEdit(), Qt::Key_Return);
        QVERIFY(sheet->saveButton()->isEnabled());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->errorAlert(), 30000);
        QCOMPARE(sheet->errorAlert()->text(),
                 QStringLiteral("Failed to save provider: ") + KeychainError::timedOut().description());

        // The message failed too.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QVERIFY(chat.messages().constLast().error);
        QCOMPARE(*chat.messages().constLast().error, KeychainError::timedOut().description());
        KeychainQueue::shared().setTimeout(KeychainQueue::defaultTimeout);
    }
};

QTEST_MAIN(HungKeyringAtStartTest)
#include "tst_HungKeyringAtStart.moc"
