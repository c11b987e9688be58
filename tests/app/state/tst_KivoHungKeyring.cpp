// kivo-test-env: x11
// kivo-test-env: keyring
#include "engine/Provider.h"
#include "support/KeyringPause.h"
#include "support/KivoSettings.h"

#include <QProcess>
#include <QTest>

namespace {

QStringList windowsTitledKivo()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Kivo$")});
    search.waitForFinished(10000);
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}

// With a provider configured and the keyring daemon stopped, the application still starts at once: the
// key is read off the GUI thread, and only a request would wait for it.
class KivoHungKeyringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theWindowAppearsWhileTheKeyringHangs()
    {
        const Provider provider{QUuid::createUuid(), QStringLiteral("Remote"), QStringLiteral("http://127.0.0.1:9/v1"),
                                true, {QStringLiteral("m")}, QStringLiteral("m")};
        writeKivoSettings(provider, QStringLiteral("sk-remote"));
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);

        QProcess kivo;
        kivo.setProcessChannelMode(QProcess::ForwardedChannels);
        kivo.start(QStringLiteral(KIVO_BINARY), QStringList());
        // Four keyring calls of 25 s each used to come before the window, longer than this wait; the window
        // manager of a loaded machine takes a few seconds of its own.
        // Seen once is enough: the check is asked again after it passed, and a search of the window list
        // can fail while a window of the desktop's comes or goes.
        bool shown = false;
        QTRY_VERIFY_WITH_TIMEOUT(shown = shown || windowsTitledKivo().size() == 1, 60000);
        QCOMPARE(kivo.state(), QProcess::Running);
        kivo.kill();
        kivo.waitForFinished();
    }
};

QTEST_MAIN(KivoHungKeyringTest)
#include "tst_KivoHungKeyring.moc"
