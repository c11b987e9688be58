// kivo-test-env: x11
// kivo-test-env: keyring
// Start-up against its floor: Kivo's first painted window and its idle memory, each measured side by side
// with a bare Qt Widgets window of the same size (taken in turns, so both see the same machine), without and
// with a provider configured. Ratios matter here, not absolute times: single pairs vary from about 0.9 to 2,
// so the median of many pairs is taken (KIVO_BENCH_PAIRS=N sets how many, 30 by default).
// With --trace it starts Kivo once without and once with a provider instead, and passes on the trace of
// what was drawn in the first two seconds (see FirstPaint.h).
#include "engine/KeychainHelper.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int paintRounds = 30;
constexpr int rssRounds = 5;
constexpr int idleMs = 3000;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
    double paintMs = -1;
    double rssMb = -1;
    int draws = -1;
};

// Starts the program and reads what it reports; paintMs counts from the moment before it was started.
Run runChild(const QString &program, int idle, bool trace = false)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVO_BENCH_IDLE_MS"), QString::number(idle));
    if (trace)
        environment.insert(QStringLiteral("KIVO_BENCH_TRACE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    const qint64 started = monotonicNs();
    process.start(program, {});
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("painted "))
            run.paintMs = (line.mid(8).toLongLong() - started) / 1e6;
        else if (line.startsWith("rss "))
            run.rssMb = line.mid(4).toDouble() / 1024;
        else if (line.startsWith("draws "))
            run.draws = line.mid(6).toInt();
    }
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char *label, bool trace)
{
    if (trace) {
        std::printf("  %s:\n", label);
        std::fflush(stdout);
        const Run kivo = runChild(QStringLiteral(KIVO_FIRST_PAINT_WINDOW), idleMs, true);
        std::printf("  %s: window drawn %d times in the first 2 s\n", label, kivo.draws);
        std::fflush(stdout);
        return;
    }
    std::vector<double> barePaint, kivoPaint, ratios, bareRss, kivoRss, bareDraws, kivoDraws;
    const int rounds = qEnvironmentVariableIsSet("KIVO_BENCH_PAIRS") ? qEnvironmentVariableIntValue("KIVO_BENCH_PAIRS")
                                                                      : paintRounds;
    for (int round = 0; round < rounds + 1; ++round) {
        const Run bare = runChild(QStringLiteral(KIVO_BARE_WINDOW), 0);
        const Run kivo = runChild(QStringLiteral(KIVO_FIRST_PAINT_WINDOW), 0);
        if (round == 0 || bare.paintMs < 0 || kivo.paintMs < 0)
            continue; // the first round warms the caches
        barePaint.push_back(bare.paintMs);
        kivoPaint.push_back(kivo.paintMs);
        ratios.push_back(kivo.paintMs / bare.paintMs);
    }
    for (int round = 0; round < rssRounds; ++round) {
        const Run bare = runChild(QStringLiteral(KIVO_BARE_WINDOW), idleMs);
        const Run kivo = runChild(QStringLiteral(KIVO_FIRST_PAINT_WINDOW), idleMs);
        if (bare.rssMb > 0 && kivo.rssMb > 0) {
            bareRss.push_back(bare.rssMb);
            kivoRss.push_back(kivo.rssMb);
            bareDraws.push_back(bare.draws);
            kivoDraws.push_back(kivo.draws);
        }
    }
    std::printf("  %s: first paint Kivo %.0f ms, bare window %.0f ms, ratio %.2f (median of %zu pairs; "
                "min %.2f, max %.2f); idle RSS Kivo %.1f MB, bare window %.1f MB, ratio %.2f; window drawn in the "
                "first 2 s: Kivo %.0f times (most %.0f), bare window %.0f\n",
                label, median(kivoPaint), median(barePaint), median(ratios), ratios.size(),
                ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()),
                ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()), median(kivoRss),
                median(bareRss), median(kivoRss) / median(bareRss), median(kivoDraws),
                kivoDraws.empty() ? 0 : *std::max_element(kivoDraws.begin(), kivoDraws.end()), median(bareDraws));
    std::fflush(stdout);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kivo"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivo"));
    std::printf("startup: first painted window and idle RSS (after %d s) against a bare Qt Widgets window "
                "(targets: paint and RSS within 1.5x)\n", idleMs / 1000);
    const bool trace = app.arguments().contains(QStringLiteral("--trace"));
    measure("no provider", trace);
    const Provider local{QUuid::createUuid(), QStringLiteral("Local"), QStringLiteral("http://127.0.0.1:9/v1"), true,
                         {QStringLiteral("bench-model")}, QStringLiteral("bench-model")};
    UserDefaults::standard().setData(SettingsKeys::providers, Provider::encodeList({local}));
    UserDefaults::standard().setString(SettingsKeys::selectedProvider, Uuid::text(local.id));
    UserDefaults::standard().sync();
    // Its key in the keyring, so that the start looks it up as a user's would.
    try {
        KeychainHelper::save(ProviderConfigurationManager::accountName(local.id), QStringLiteral("sk-bench"));
    } catch (...) {
        std::printf("  (the key could not be stored: the keyring is not available)\n");
    }
    measure("a provider", trace);
    return 0;
}
