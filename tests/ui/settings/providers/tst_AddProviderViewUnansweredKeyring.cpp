// kivo-test-env: unanswered-keyring
// The Add Provider sheet against a Secret Service that owns its bus name and never answers a call: the
// first Save of a new provider (which starts the keyring helper, opens libsecret and its session) and a
// later one each end with the "did not answer" error at the queue's limit, whatever the helper is doing;
// the helper left waiting is killed and collected.
#include "engine/KeychainError.h"
#include "engine/KeychainQueue.h"
#include "platform/SecretStore.h"
#include "support/ProviderStoreFixture.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/ProviderTypePicker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <chrono>

#include <signal.h>

namespace {

// The keyring helpers this process has started and not yet collected, ended or not.
QList<pid_t> keyringHelpers()
{
    QList<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : file.readAll().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            // The kernel keeps the first 15 bytes of a process's name.
            if (!pid.trimmed().isEmpty() && name.open(QIODevice::ReadOnly)
                && name.readAll().trimmed() == QFileInfo(SecretStore::helperPath()).fileName().toLocal8Bit().left(15))
                found.append(pid_t(pid.trimmed().toLong()));
        }
    }
    return found;
}

}

class AddProviderViewUnansweredKeyringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        KeychainQueue::shared().setTimeout(KeychainQueue::defaultTimeout);
        // A helper left stopped would hold the test's output open for good: ended here when a check failed.
        for (const pid_t helper : keyringHelpers())
            ::kill(helper, SIGKILL);
    }

    void firstAndLaterSavesFailAtTheLimit()
    {
        KeychainQueue::shared().setTimeout(std::chrono::milliseconds(1000));
        ProviderStoreFixture f;
        AddProviderView sheet(f.store);
        sheet.show();
        sheet.typePicker()->choose(ProviderTypePicker::custom);
        ProviderStoreFixture::type(sheet.customFields()->nameInput(), QStringLiteral("Mine"));
        ProviderStoreFixture::type(sheet.customFields()->baseURLField()->input(), QStringLiteral("http://127.0.0.1:9/v1"));
        ProviderStoreFixture::type(sheet.apiKeySection()->field()->input(), QStringLiteral("sk-mine"));
        ProviderStoreFixture::type(sheet.newModelInput(), QStringLiteral("m"));
        QTest::keyClick(sheet.newModelInput()->lineEdit(), Qt::Key_Return);
        QVERIFY(keyringHelpers().isEmpty());

        // The first Save starts the helper. It is stopped as soon as it shows, so that nothing it could
        // ever answer (not even the bus's own time-out) can end the Save: only Kivo's limit can.
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!keyringHelpers().isEmpty() || sheet.errorAlert(), 30000);
        const QList<pid_t> firstHelpers = keyringHelpers();
        for (const pid_t helper : firstHelpers)
            ::kill(helper, SIGSTOP);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.errorAlert(), 30000);
        QCOMPARE(sheet.errorAlert()->text(),
                 QStringLiteral("Failed to save provider: ") + KeychainError::timedOut().description());
        QVERIFY(sheet.saveButton()->isEnabled());
        QVERIFY(f.store.providers().isEmpty());
        // The stopped helper is killed and collected, never waited for.
        for (const pid_t helper : firstHelpers)
            QTRY_VERIFY_WITH_TIMEOUT(!keyringHelpers().contains(helper), 30000);

        // A later Save, the keyring silent still, is told the same way.
        QTest::mouseClick(sheet.errorAlert()->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!sheet.errorAlert());
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        QVERIFY(!sheet.saveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(sheet.errorAlert(), 30000);
        QCOMPARE(sheet.errorAlert()->text(),
                 QStringLiteral("Failed to save provider: ") + KeychainError::timedOut().description());
        QVERIFY(sheet.saveButton()->isEnabled());
        QVERIFY(f.store.providers().isEmpty());
        // Every helper started meanwhile (the Save's, and the one taking the key out again behind it)
        // ends with its limit and is collected.
        QTRY_COMPARE_WITH_TIMEOUT(keyringHelpers(), QList<pid_t>(), 30000);
    }
};

QTEST_MAIN(AddProviderViewUnansweredKeyringTest)
#include "tst_AddProviderViewUnansweredKeyring.moc"
