/*
 * Checks KeychainHelper where no keyring service can be reached. save, read and remove must each
 * throw a KeychainError of kind UnexpectedStatus and cause NoKeyringService, with a description
 * that says what to do. Afterwards the test key must appear in no file under the home and XDG
 * folders. Each error factory must give a fixed English description that what() also returns, and
 * legacyAccountName must map provider names to account strings. The three calls travel through
 * Qt's test data table as std::function values.
 */
#include "engine/KeychainHelper.h"

#include <QDirIterator>
#include <QTest>

#include <functional>

// Registers std::function<void()> as a metatype so QTest data rows can carry a call to run.
Q_DECLARE_METATYPE(std::function<void()>)

// No Secret Service runs on this test's session bus: every call must fail at once, never fall back.
class KeychainUnavailableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCallFailsWithAReason_data()
    {
        QTest::addColumn<std::function<void()>>("call");
        const QString account = QStringLiteral("provider.6F9619FF-8B86-D011-B42D-00C04FC964FF.apikey");
        QTest::newRow("save") << std::function<void()>([account] { KeychainHelper::save(account, secret()); });
        QTest::newRow("read") << std::function<void()>([account] { KeychainHelper::read(account); });
        QTest::newRow("remove") << std::function<void()>([account] { KeychainHelper::remove(account); });
    }

    void everyCallFailsWithAReason()
    {
        QFETCH(std::function<void()>, call);
        try {
            call();
            QFAIL("the call succeeded without a keyring");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::UnexpectedStatus);
            // Told in words what to do, not as a bare status code.
            QCOMPARE(error.cause(), KeychainError::Cause::NoKeyringService);
            QVERIFY2(error.description().startsWith(QStringLiteral("No keyring service is running.")),
                     qPrintable(error.description()));
            // what() must return the same text as description, as UTF-8, so code that reads what()
            // gets the full message.
            QCOMPARE(QString::fromUtf8(error.what()), error.description());
        }
    }

    void theKeyIsWrittenNowhere()
    {
        try {
            // The failure is expected and ignored; what matters is where the key might have ended
            // up.
            KeychainHelper::save(QStringLiteral("provider.plain.apikey"), secret());
        } catch (const KeychainError &) {
        }
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = qEnvironmentVariable(variable);
            // Each folder variable must be set, so the test cannot pass by scanning nothing.
            QVERIFY(!folder.isEmpty());
            QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                // Files that cannot be opened are skipped; every readable file is searched in full
                // for the key's UTF-8 bytes.
                if (file.open(QIODevice::ReadOnly))
                    QVERIFY2(!file.readAll().contains(secret().toUtf8()), qPrintable(file.fileName()));
            }
        }
    }

    void descriptions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("description");
        // The status number is shown as given, whether negative or positive.
        QTest::newRow("negative status") << 0 << QStringLiteral("Operation failed with status: -25308");
        QTest::newRow("positive status") << 1 << QStringLiteral("Operation failed with status: 2");
        QTest::newRow("not found") << 2 << QStringLiteral("The requested item could not be found in the keyring");
        QTest::newRow("duplicate") << 3 << QStringLiteral("The item already exists in the keyring");
        QTest::newRow("format")
            << 4 << QStringLiteral("The data retrieved from the keyring was in an unexpected format");
        QTest::newRow("no answer") << 5
                                   << QStringLiteral("The keyring service did not answer in time. Check that it is "
                                                     "running and unlocked, then try again.");
    }

    void descriptions()
    {
        QFETCH(int, index);
        QFETCH(QString, description);
        // Listed in the same order as the data rows, so index picks the matching factory.
        const KeychainError errors[] = {KeychainError::unexpectedStatus(-25308), KeychainError::unexpectedStatus(2),
                                        KeychainError::itemNotFound(), KeychainError::duplicateItem(),
                                        KeychainError::invalidItemFormat(), KeychainError::timedOut()};
        QCOMPARE(errors[index].description(), description);
        QCOMPARE(QString::fromUtf8(errors[index].what()), description);
    }

    void legacyAccountNames_data()
    {
        QTest::addColumn<QString>("providerName");
        QTest::addColumn<QString>("account");
        // Letters are lowercased, and each character other than ASCII letters, digits, '.', '-'
        // and '_' becomes one '_'. So "Ünïcode" gives "_n_code", and "x/🔑" gives "x__": the emoji,
        // two UTF-16 units, becomes a single '_'.
        QTest::newRow("space and capitals") << QStringLiteral("My OpenAI") << QStringLiteral("provider.my_openai.apikey");
        QTest::newRow("non-ascii") << QStringLiteral("Ünïcode") << QStringLiteral("provider._n_code.apikey");
        QTest::newRow("allowed punctuation") << QStringLiteral("a.b-c_d") << QStringLiteral("provider.a.b-c_d.apikey");
        QTest::newRow("slash and emoji") << QStringLiteral("x/🔑") << QStringLiteral("provider.x__.apikey");
        QTest::newRow("empty") << QString() << QStringLiteral("provider..apikey");
    }

    void legacyAccountNames()
    {
        QFETCH(QString, providerName);
        QFETCH(QString, account);
        QCOMPARE(KeychainHelper::legacyAccountName(providerName), account);
    }

private:
    // A distinct string, so finding it in any file can only come from this test.
    static QString secret() { return QStringLiteral("sk-never-in-a-file-4d1c7a"); }
};


QTEST_GUILESS_MAIN(KeychainUnavailableTest)
#include "tst_KeychainUnavailable.moc"
