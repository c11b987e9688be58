// kivo-test-env: keyring
#include "engine/KeychainHelper.h"
#include "engine/Uuid.h"
#include "platform/SecretStore.h"

#include <QProcess>
#include <QTest>

namespace {

// A fresh UUID in each account name keeps tests and repeated runs from seeing each other's items
// in the shared keyring.
QString newAccount()
{
    return QStringLiteral("provider.") + Uuid::text(QUuid::createUuid()) + QStringLiteral(".apikey");
}

// Returns the kind of the KeychainError that read throws; if read succeeds, qFatal ends the whole
// test process.
KeychainError::Kind readFailure(const QString &account)
{
    try {
        KeychainHelper::read(account);
    } catch (const KeychainError &error) {
        return error.kind();
    }
    qFatal("read did not fail");
}

// What secret-tool sees of the items of one account: the number of items and the fields of the last.
struct KeyringView {
    // Counted from lines that start with '[', which secret-tool prints as a header for each item.
    int items = 0;
    // QMap::insert replaces earlier values, so when several items match, the fields of the last
    // one listed remain.
    QMap<QString, QString> fields;
};

KeyringView keyringView(const QString &account)
{
    QProcess tool;
    // Merging error output lets a failure message from secret-tool be parsed like the listing,
    // instead of being lost.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("xdg:schema"),
                SecretStore::schemaName(), QStringLiteral("account"), account});
    // A hung tool stops the run after 30 seconds rather than blocking it.
    if (!tool.waitForFinished(30000))
        qFatal("secret-tool did not finish");
    KeyringView view;
    const QStringList lines = QString::fromUtf8(tool.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            ++view.items;
        // Lines are split at the first " = ", so a value that itself contains " = " stays whole;
        // separator > 0 skips a line that starts with the separator.
        const qsizetype separator = line.indexOf(QStringLiteral(" = "));
        if (separator > 0)
            view.fields.insert(line.left(separator), line.mid(separator + 3));
    }
    return view;
}

}

class KeychainHelperTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveReplacesTheDataOfOneItem()
    {
        const QString account = newAccount();
        KeychainHelper::save(account, QStringLiteral("sk-first"));
        QCOMPARE(KeychainHelper::read(account), QStringLiteral("sk-first"));
        KeychainHelper::save(account, QStringLiteral("sk-second"));
        QCOMPARE(KeychainHelper::read(account), QStringLiteral("sk-second"));
        // Saving twice must update the one item in place, not add a second one.
        QCOMPARE(keyringView(account).items, 1);
    }

    void itemCarriesSchemaServiceAccountAndLabel()
    {
        const QString account = newAccount();
        KeychainHelper::save(account, QStringLiteral("sk-attributes"));
        const KeyringView view = keyringView(account);
        QCOMPARE(view.items, 1);
        // secret-tool shows attributes with an "attribute." prefix, while schema, label and secret
        // are its own fields.
        QCOMPARE(view.fields.value(QStringLiteral("schema")), QStringLiteral("llc.brask.Kivo.APIKey"));
        QCOMPARE(view.fields.value(QStringLiteral("attribute.service")), QStringLiteral("llc.brask.Kivo"));
        QCOMPARE(view.fields.value(QStringLiteral("attribute.account")), account);
        QCOMPARE(view.fields.value(QStringLiteral("label")), QStringLiteral("Kivo: ") + account);
        QCOMPARE(view.fields.value(QStringLiteral("secret")), QStringLiteral("sk-attributes"));
        QCOMPARE(KeychainHelper::serviceName(), QStringLiteral("llc.brask.Kivo"));
    }

    void keysRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        // An empty key must be stored and read back as empty, not reported as a missing item.
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("sk-proj-0123456789abcdef");
        QTest::newRow("non-ascii") << QStringLiteral("ключ-🔑-é");
        // Leading and trailing spaces and the newline must survive, so nothing may be trimmed.
        QTest::newRow("spaces and newline") << QStringLiteral(" a b \n");
    }

    void keysRoundTrip()
    {
        QFETCH(QString, key);
        const QString account = newAccount();
        KeychainHelper::save(account, key);
        const QString stored = KeychainHelper::read(account);
        QCOMPARE(stored, key);
        QCOMPARE(stored.isEmpty(), key.isEmpty());
    }

    void readOfAMissingAccountIsNotFound()
    {
        try {
            KeychainHelper::read(newAccount());
            QFAIL("read of a missing account succeeded");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::ItemNotFound);
            // The description is fixed English text, which the test compares exactly.
            QCOMPARE(error.description(), QStringLiteral("The requested item could not be found in the keyring"));
        }
    }

    void removeDeletesAndMissingItemsCountAsDeleted()
    {
        const QString account = newAccount();
        // Removing an account that was never saved must not throw; the last remove, after
        // deletion, checks the same thing again.
        KeychainHelper::remove(account);
        KeychainHelper::save(account, QStringLiteral("sk-gone"));
        KeychainHelper::remove(account);
        QCOMPARE(readFailure(account), KeychainError::Kind::ItemNotFound);
        QCOMPARE(keyringView(account).items, 0);
        KeychainHelper::remove(account);
    }

    void itemsOfAnotherServiceAreNotSeen()
    {
        const QString account = newAccount();
        // Same account, different service name: KeychainHelper must neither read this item nor
        // delete it on remove.
        const SecretStore other(QStringLiteral("com.example.Other"));
        QVERIFY(other.store(account, "sk-other").ok);
        QCOMPARE(readFailure(account), KeychainError::Kind::ItemNotFound);

        KeychainHelper::save(account, QStringLiteral("sk-ours"));
        QCOMPARE(KeychainHelper::read(account), QStringLiteral("sk-ours"));
        KeychainHelper::remove(account);
        // The other service's secret is still present after KeychainHelper's save and remove of
        // the same account.
        QCOMPARE(other.lookup(account).secret, std::optional<QByteArray>("sk-other"));
    }

    void storedBytesThatAreNotUtf8AreRejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("invalid byte") << QByteArray("sk-\xff");
        QTest::newRow("truncated sequence") << QByteArray("sk-\xc3");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    }

    void storedBytesThatAreNotUtf8AreRejected()
    {
        QFETCH(QByteArray, bytes);
        const QString account = newAccount();
        // The bytes go straight through SecretStore under KeychainHelper's own service, so read
        // meets data that is not valid UTF-8.
        QVERIFY(SecretStore(KeychainHelper::serviceName()).store(account, bytes).ok);
        QCOMPARE(readFailure(account), KeychainError::Kind::InvalidItemFormat);
    }

    void keyThatCannotBeEncodedTouchesNothing_data()
    {
        QTest::addColumn<QString>("key");
        // A lone surrogate has no valid UTF-8 form, so save must throw instead of storing
        // something altered.
        QTest::newRow("trailing high surrogate") << QStringLiteral("sk-") + QChar(0xd800);
        QTest::newRow("lone low surrogate") << QStringLiteral("sk-") + QChar(0xdc00) + QStringLiteral("-x");
    }

    void keyThatCannotBeEncodedTouchesNothing()
    {
        QFETCH(QString, key);
        const QString account = newAccount();
        KeychainHelper::save(account, QStringLiteral("sk-kept"));
        try {
            KeychainHelper::save(account, key);
            QFAIL("a key with a lone surrogate was saved");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::InvalidItemFormat);
        }
        // The earlier value must survive the failed save, so the key has to be checked before the
        // keyring is touched.
        QCOMPARE(KeychainHelper::read(account), QStringLiteral("sk-kept"));
    }
};

QTEST_GUILESS_MAIN(KeychainHelperTest)
#include "tst_KeychainHelper.moc"
