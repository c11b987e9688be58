// kivo-test-env: keyring
#include "platform/SecretStore.h"
#include "support/KeyringPause.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <atomic>

namespace {

const QString service = QStringLiteral("llc.brask.Kivo.test");

QString newAccount()
{
    return QStringLiteral("account.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The process's children that have not been collected, ended or not.
QStringList childProcesses()
{
    QStringList found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            found += QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return found;
}

// The children still running.
QStringList runningChildren()
{
    QStringList running;
    for (const QString &pid : childProcesses()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        if (state < line.size() && line.at(state) != 'Z')
            running.append(pid);
    }
    return running;
}

}

// The Secret Service calls as Kivo makes them: in a keyring helper process that ends a few seconds after
// the last call.
class SecretStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callsLeaveTheKeyringLibrariesOutOfTheProcess()
    {
        QVERIFY2(QFile::exists(SecretStore::helperPath()), qPrintable(SecretStore::helperPath()));
        const SecretStore store(service);
        const QString account = newAccount();
        QVERIFY(store.store(account, QByteArray("sk-\0\xfe", 5)).ok);
        const SecretStore::Lookup found = store.lookup(account);
        QVERIFY(found.status.ok);
        QCOMPARE(found.secret, QByteArray("sk-\0\xfe", 5));
        QVERIFY(store.clear(account).ok);
        const SecretStore::Lookup gone = store.lookup(account);
        QVERIFY(gone.status.ok);
        QVERIFY(!gone.secret);

        const QByteArray maps = mappedFiles();
        for (const char *library : {"libsecret-1", "libgio-2.0", "libgobject-2.0"})
            QVERIFY2(!maps.contains(library), library);
        // One helper served the calls, and ends by itself a few seconds after the last; it is collected
        // as soon as it ends, never left a zombie until the next call.
        QCOMPARE(runningChildren().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), QStringList(), 20000);
        // The next call starts another.
        QVERIFY(store.lookup(account).status.ok);
        QCOMPARE(childProcesses().size(), 1);
        QCOMPARE(runningChildren().size(), 1);
    }

    // A call the hung keyring never answers ends when its cancellation is cancelled, from another thread,
    // and its helper is ended and collected; a call whose cancellation was cancelled before starts none.
    // (The helper the store below started is ended with the cancelled call.)
    void cancellationEndsAHungCall()
    {
        const SecretStore store(service);
        const QString account = newAccount();
        QVERIFY(store.store(account, "sk-hung").ok);
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);

        SecretStore::Cancellation cancellation;
        std::atomic<bool> ended{false};
        SecretStore::Lookup result;
        QThread *caller = QThread::create([&] {
            const SecretStore::Cancellation::Scope scope(cancellation);
            result = store.lookup(account);
            ended = true;
        });
        caller->start();
        // The helper is running, and waits for the keyring.
        QTRY_COMPARE(runningChildren().size(), 1);
        QTest::qWait(200);
        QVERIFY(!ended);
        cancellation.cancel();
        QVERIFY(caller->wait(20000));
        delete caller;
        QVERIFY(!result.status.ok);
        QCOMPARE(result.status.failure, SecretStore::Failure::TimedOut);
        QVERIFY(!result.secret);
        QCOMPARE(childProcesses(), QStringList());

        SecretStore::Cancellation already;
        already.cancel();
        const SecretStore::Cancellation::Scope scope(already);
        const SecretStore::Lookup refused = store.lookup(account);
        QCOMPARE(refused.status.failure, SecretStore::Failure::TimedOut);
        QCOMPARE(childProcesses(), QStringList());
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_SecretStore.moc"
