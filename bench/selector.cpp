// kivo-test-env: keyring
// The model and persona selector with 500 models over 10 providers (and 20 personas), over the chat window's
// root view at 420 × 700.
// Measures the CPU time of the GUI thread (its own work, whatever the machine's load), each time until what
// changed is painted: opening the selector (the panel and the models list built), each keystroke of a query,
// clearing the query and a switch to the personas tab; and the most the GUI thread worked in one turn of
// the event loop afterwards: the fade and the centring after opening, the filter that runs after the pause
// in typing, the slide between the tabs. First, the first opening with Ctrl+K in fresh processes of Kivo
// (FirstOpening.h), from the key to the selector painted; KIVO_BENCH_FRESH=N sets how many (0: none).
#include "app/state/SelectorManager.h"
#include "support/ChatWindowFixture.h"
#include "ui/chat/ContentView.h"
#include "ui/chat/SelectorOverlay.h"
#include "ui/selector/ModelSelector.h"
#include "ui/selector/SelectorModel.h"
#include "ui/selector/SelectorSearchField.h"

#include "BenchTools.h"
#include "FirstOpening.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int providerCount = 10;
constexpr int modelsPerProvider = 50;
constexpr int runs = 15;
constexpr int freshProcesses = 10;

QStringList modelsOf(int provider)
{
    const QStringList families{QStringLiteral("gpt"), QStringLiteral("claude"), QStringLiteral("llama"),
                               QStringLiteral("mistral"), QStringLiteral("gemini")};
    QStringList models;
    for (int m = 0; m < modelsPerProvider; ++m) {
        models << QStringLiteral("vendor-%1/%2-%3.%4-%5b")
                      .arg(provider)
                      .arg(families.at(m % families.size()))
                      .arg(m / 10)
                      .arg(m % 10)
                      .arg(8 * (m % 7 + 1));
    }
    return models;
}

struct Bench {
    ChatWindowFixture f;
    ContentView view{f.appState, f.providers, f.chat.personas};
    SelectorManager &selector = *f.appState.selectorManager();

    Bench()
    {
        QList<Provider> providers;
        for (int p = 0; p < providerCount; ++p) {
            Provider provider = ChatWindowFixture::makeProvider(QStringLiteral("Provider %1").arg(p), p % 3 == 0, {});
            provider.models = modelsOf(p);
            provider.selectedModel = provider.models.at(modelsPerProvider / 2);
            providers.append(provider);
        }
        f.setProviders(providers, providers.at(6).id);
        for (int i = 0; i < 20; ++i)
            f.addPersona(QStringLiteral("Persona %1").arg(i), i == 12);
        view.resize(420, 700);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            std::fprintf(stderr, "the window was not shown\n");
    }

    ModelSelector *modelSelector() const { return qobject_cast<ModelSelector *>(view.selectorOverlay()->selector()); }
    QLineEdit *input() const { return modelSelector()->searchField()->lineEdit(); }

    // CPU time of the GUI thread for action and what it posted (layouts, paints): its own cost, whatever
    // the machine's load.
    template<typename Action>
    double time(Action action)
    {
        const double start = threadCpuMs();
        action();
        QCoreApplication::sendPostedEvents();
        return threadCpuMs() - start;
    }

    void close()
    {
        view.selectorOverlay()->hideSelector();
        runUntil([this] { return !view.selectorOverlay()->isVisible(); }, 2000);
        runFor(SelectorManager::repeatGuardMilliseconds + 10);
    }
};

void report(const char *what, const Samples &samples)
{
    std::printf("  %-52s median %6.2f ms   max %6.2f ms   (%lld runs)\n", what, samples.median(), samples.max(),
                static_cast<long long>(samples.ms.size()));
}

}

int main(int argc, char **argv)
{
    if (FirstOpening::isChild(argc, argv)) {
        return FirstOpening::child(argc, argv, QKeySequence(Qt::CTRL | Qt::Key_K),
                                   [](QWidget *widget) { return widget->inherits("ModelSelector"); });
    }
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.*=false"));
    std::printf("selector: %d providers x %d models, 20 personas, window 420 x 700; CPU time of the GUI thread\n", providerCount, modelsPerProvider);
    const int fresh = qEnvironmentVariableIsSet("KIVO_BENCH_FRESH") ? qEnvironmentVariableIntValue("KIVO_BENCH_FRESH")
                                                                     : freshProcesses;
    if (fresh > 0) {
        QList<Provider> providers;
        for (int p = 0; p < providerCount; ++p) {
            providers.append(ChatWindowFixture::makeProvider(QStringLiteral("Provider %1").arg(p), p % 3 == 0, modelsOf(p),
                                                             modelsOf(p).at(modelsPerProvider / 2)));
        }
        FirstOpening::storeProviders(providers);
        FirstOpening::measure("model selector (Ctrl+K, 500 models)", fresh);
    }
    Bench bench;

    Samples open, openStall, keystroke, keystrokeStall, filter, clear, clearStall, toPersonas, slideStall, firstOpen;
    StallWatch watch;
    for (int run = 0; run < runs; ++run) {
        const double opening = bench.time([&] { bench.selector.toggleModelSelector(); });
        (run == 0 ? firstOpen : open).add(opening);
        watch.start();
        runUntil([&] { return bench.modelSelector() && QApplication::focusWidget() == bench.input(); }, 2000);
        runFor(250); // the fade and the delayed centring of the model in use
        watch.stop();
        openStall.add(watch.longestBusyCpuMs);

        const QString query = run % 2 ? QStringLiteral("gpt-4") : QStringLiteral("claude 3");
        SelectorModel &model = bench.modelSelector()->model();
        for (const QChar c : query) {
            keystroke.add(bench.time([&] { QTest::keyClick(bench.input(), c.toLatin1()); }));
            watch.start();
            runFor(20);
            watch.stop();
            keystrokeStall.add(watch.longestBusyCpuMs);
        }
        // The filter runs once, after the pause in typing: the longest turn while waiting for it.
        watch.start();
        runUntil([&] { return model.debouncedSearchText() == query; }, 2000);
        runFor(20);
        watch.stop();
        filter.add(watch.longestBusyCpuMs);

        clear.add(bench.time([&] { bench.input()->clear(); }));
        watch.start();
        runFor(50);
        watch.stop();
        clearStall.add(watch.longestBusyCpuMs);

        toPersonas.add(bench.time([&] { model.switchMode(SelectorMode::Personas); }));
        watch.start();
        runFor(350);
        watch.stop();
        slideStall.add(watch.longestBusyCpuMs);
        bench.close();
    }

    report("first opening (cold)", firstOpen);
    report("opening: panel and 500-row list shown", open);
    report("longest turn after opening (fade, centring)", openStall);
    report("keystroke in the search field", keystroke);
    report("longest turn between keystrokes", keystrokeStall);
    report("filter after the pause (longest turn)", filter);
    report("clearing the query: full list back", clear);
    report("longest turn after clearing", clearStall);
    report("switch to personas (slide starts)", toPersonas);
    report("longest turn during the slide", slideStall);
    return 0;
}
