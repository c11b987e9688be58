#include "app/shell/AppDelegate.h"
#include "app/shell/CommandLineAnswer.h"
#include "app/shell/KivoApp.h"
#include "platform/SingleInstance.h"
#include "engine/ImageDecoding.h"
#include "engine/KeychainQueue.h"
#include "platform/MemoryTrim.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help and --version answer on the terminal, also where no display could be opened; an unknown
    // option, or a display that cannot be opened, is said in one line there instead of Qt's abort.
    if (const std::optional<int> exitCode = CommandLineAnswer::answer(argc, argv, stdout, stderr))
        return *exitCode;

    MemoryTrim::setUpAllocator();
    QApplication app(argc, argv);
    KivoApp::setUpApplication();

    // The first text laid out waits while fontconfig reads its configuration and caches: a worker
    // does that while the window is being built. Its pool ends before the application, on every way
    // out of main(), so its workers never outlive what they prepare.
    QThreadPool warmUp;
    warmUp.setExpiryTimeout(0);
    warmUp.start([] { QFontDatabase::families(); });

    SingleInstance instance;
    if (!instance.claim()) {
        if (instance.activateRunningInstance())
            return 0;
        std::fputs("Kivo is already running but did not answer.\n", stderr);
        return 1;
    }
    // Screen readers are served over the session bus, and Qt connects to it on the GUI thread when the
    // first widget is named or shown, waiting for the bus to answer: a worker connects while the window
    // is built, and Qt then finds the connection made.
    warmUp.start([] { QDBusConnection::sessionBus(); });

    // Full multi-monitor screenshots must decode wherever images are read.
    ImageDecoding::ensureAllocationLimit();

    // The keyring, and libsecret that it opens, wait until the window is up: the provider's key is asked
    // for while the window is built, and KivoApp resumes the queue when its launch finishes.
    KeychainQueue::shared().hold();
    KivoApp kivo;
    QObject::connect(&instance, &SingleInstance::activateRequested, kivo.delegate(),
                     &AppDelegate::applicationShouldHandleReopen);
    kivo.launch();
    return QApplication::exec();
}
