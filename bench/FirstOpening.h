#pragma once

// First openings in a fresh process: the benchmark starts itself again with "--first-opening", and that
// child starts Kivo as main() does (the keyring held until the window is up), lets it rest after its first
// frame (when it prepares what it prepares while idle), then presses a key and reports how long it took,
// on the clock and on the GUI thread's CPU, until the view the key opens was painted and flushed. The
// parent runs several children and prints the medians.
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "engine/KeychainQueue.h"
#include "engine/Provider.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "platform/MemoryTrim.h"

#include "BenchTools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace FirstOpening {

constexpr const char *childArgument = "--first-opening";

// Stores the providers the child's Kivo starts with.
inline void storeProviders(const QList<Provider> &providers)
{
    UserDefaults::standard().setData(SettingsKeys::providers, Provider::encodeList(providers));
    if (!providers.isEmpty())
        UserDefaults::standard().setString(SettingsKeys::selectedProvider, Uuid::text(providers.first().id));
    UserDefaults::standard().sync();
}

// Notes the first paint of a widget that opened is true for, once it has been flushed.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<bool(QWidget *)> opened)
        : m_opened(std::move(opened))
    {
        qApp->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() && m_opened(static_cast<QWidget *>(watched))) {
            m_seen = true;
            // Delivered once this paint has been drawn and flushed (Qt paints and flushes within one pass).
            QCoreApplication::postEvent(this, new QEvent(flushed), Qt::HighEventPriority);
        }
        return false;
    }
    bool event(QEvent *event) override
    {
        if (event->type() != flushed)
            return QObject::event(event);
        m_painted = true;
        return true;
    }

private:
    static constexpr QEvent::Type flushed = QEvent::Type(QEvent::User + 7);
    std::function<bool(QWidget *)> m_opened;
    bool m_seen = false;
    bool m_painted = false;
};

// The child: Kivo started, at rest for restMs after its launch finished, then the key pressed on its window;
// prints "opened <wall ms> <GUI CPU ms>".
inline int child(int &argc, char **argv, const QKeySequence &key, std::function<bool(QWidget *)> opened, int restMs = 2000)
{
    MemoryTrim::setUpAllocator(); // as the app's main() does
    QApplication app(argc, argv);
    KivoApp::setUpApplication();
    KeychainQueue::shared().hold();
    KivoApp kivo;
    kivo.launch();
    if (!runUntil([&] { return kivo.hasFinishedLaunching(); }, 30000))
        return 1;
    runFor(restMs);
    QWidget *window = kivo.mainWindow();
    PaintWatch watch(std::move(opened));
    const double cpu = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(window, Qt::Key(key[0].key()), key[0].keyboardModifiers());
    if (!runUntil([&] { return watch.painted(); }, 30000))
        return 1;
    std::printf("opened %.3f %.3f\n", clock.nsecsElapsed() / 1e6, threadCpuMs() - cpu);
    std::fflush(stdout);
    std::_Exit(0);
}

// The parent: runs count children of this program; the medians and the largest of wall and CPU time.
inline void measure(const char *what, int count)
{
    Samples wall;
    Samples cpu;
    for (int i = 0; i < count; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            continue;
        }
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "opened") {
                wall.add(parts[1].toDouble());
                cpu.add(parts[2].toDouble());
            }
        }
    }
    std::printf("  %s, first opening in a fresh process at rest: key to painted median %.1f ms (largest %.1f ms), GUI "
                "CPU median %.1f ms (largest %.1f ms), %lld processes (target: within 100 ms)\n",
                what, wall.median(), wall.max(), cpu.median(), cpu.max(), static_cast<long long>(wall.ms.size()));
    std::fflush(stdout);
}

inline bool isChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], childArgument) == 0)
            return true;
    }
    return false;
}

}
