// kivo-test-env: x11
// kivo-test-env: keyring
// The Settings window's first opening with Ctrl+, in fresh processes of Kivo (FirstOpening.h), ten
// providers configured, each with its key in the (unlocked) keyring: from the key to the window painted,
// on the clock and on the GUI thread's CPU. KIVO_BENCH_FRESH=N sets how many processes,
// KIVO_BENCH_PROVIDERS=N how many providers.
#include "engine/KeychainHelper.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"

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
    const int count = qEnvironmentVariableIsSet("KIVO_BENCH_PROVIDERS") ? qEnvironmentVariableIntValue("KIVO_BENCH_PROVIDERS") : 10;
    std::printf("settings_window: the Settings window opened with Ctrl+, (%d providers configured, their keys in the "
                "keyring), window 420 x 640 behind it\n",
                count);
    // Templates' and custom providers, as a user's list grows.
    const QStringList baseURLs{QStringLiteral("https://api.openai.com/v1"), QStringLiteral("https://api.anthropic.com/v1"),
                               QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai"),
                               QStringLiteral("https://openrouter.ai/api/v1"), QStringLiteral("http://localhost:11434/v1")};
    QList<Provider> providers;
    for (int p = 0; p < count; ++p) {
        const bool custom = p >= baseURLs.size();
        providers.append({QUuid::createUuid(), QStringLiteral("Provider %1").arg(p),
                          custom ? QStringLiteral("http://127.0.0.1:9/v%1").arg(p) : baseURLs.at(p), custom,
                          {QStringLiteral("model-a"), QStringLiteral("model-b"), QStringLiteral("model-c"),
                           QStringLiteral("model-d")},
                          QStringLiteral("model-a")});
        KeychainHelper::save(ProviderConfigurationManager::accountName(providers.last().id),
                             QStringLiteral("sk-bench-%1").arg(p));
    }
    FirstOpening::storeProviders(providers);
    const int fresh = qEnvironmentVariableIsSet("KIVO_BENCH_FRESH") ? qEnvironmentVariableIntValue("KIVO_BENCH_FRESH") : 10;
    FirstOpening::measure("Settings (Ctrl+,)", fresh);
    return 0;
}
