#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLaterLaunchActivatesTheFirst()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activateRequested);

        SingleInstance second(folder.path());
        QVERIFY(!second.claim());
        QVERIFY(second.activateRunningInstance());
        QTRY_COMPARE(activated.size(), 1);
    }

    void usesTheRuntimeFolderByDefault()
    {
        SingleInstance instance;
        QCOMPARE(QFileInfo(instance.socketPath()).absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    }

    void theSocketIsTheUsersAlone()
    {
        QTemporaryDir folder;
        SingleInstance instance(folder.path());
        QVERIFY(instance.claim());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(instance.socketPath()).permissions() & others, QFileDevice::Permissions());
    }

    void ignoresAnythingButActivate_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("other command") << QByteArray("quit\n");
        QTest::newRow("activate with more") << QByteArray("activatex");
        QTest::newRow("long") << QByteArray(4096, 'a');
    }

    void ignoresAnythingButActivate()
    {
        QFETCH(QByteArray, message);
        QTemporaryDir folder;
        SingleInstance instance(folder.path());
        QVERIFY(instance.claim());
        QSignalSpy activated(&instance, &SingleInstance::activateRequested);
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(message);
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(activated.size(), 0);
    }

    void aSocketLeftByAnEndedInstanceIsReplaced()
    {
        QTemporaryDir folder;
        {
            SingleInstance ended(folder.path());
            QVERIFY(ended.claim());
        }
        SingleInstance next(folder.path());
        QVERIFY(next.claim());
        QSignalSpy activated(&next, &SingleInstance::activateRequested);
        QVERIFY(SingleInstance(folder.path()).activateRunningInstance());
        QTRY_COMPARE(activated.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
