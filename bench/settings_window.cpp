// kivo-test-env: x11
// kivo-test-env: keyring
// The Settings window's first opening with Ctrl+, in fresh processes of Kivo (FirstOpening.h), two
// providers configured: from the key to the window painted, on the clock and on the GUI thread's CPU.
// KIVO_BENCH_FRESH=N sets how many processes.
#include "engine/Provider.h"

#include "FirstOpening.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char **argv)
{
    if (FirstOpening::isChild(argc, argv)) {
        return FirstOpening::child(argc, argv, QKeySequence(Qt::CTRL | Qt::Key_Comma),
                                   [](QWidget *widget) { return widget->window()->inherits("SettingsWindow"); });
    }
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.*=false"));
    std::printf("settings_window: the Settings window opened with Ctrl+, (two providers configured), window 420 x 640 "
                "behind it\n");
    QList<Provider> providers;
    for (int p = 0; p < 2; ++p) {
        providers.append({QUuid::createUuid(), QStringLiteral("Provider %1").arg(p), QStringLiteral("http://127.0.0.1:9/v1"),
                          true, {QStringLiteral("model-a"), QStringLiteral("model-b"), QStringLiteral("model-c")},
                          QStringLiteral("model-a")});
    }
    FirstOpening::storeProviders(providers);
    const int fresh = qEnvironmentVariableIsSet("KIVO_BENCH_FRESH") ? qEnvironmentVariableIntValue("KIVO_BENCH_FRESH") : 10;
    FirstOpening::measure("Settings (Ctrl+,)", fresh);
    return 0;
}
