// kivo-test-env: x11
// Streams a 20 KB answer from a local fake provider (on its own thread) through the real main window,
// with the view following the answer like a reader, and reports the stalls of the GUI thread and the
// frames painted.
#include "app/AppState.h"
#include "app/ChatAppState.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "engine/ChatViewModel.h"
#include "engine/OpenAIService.h"
#include "engine/Provider.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/FakeProvider.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/TransparentScrollView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "BenchTools.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr qsizetype answerBytes = 20 * 1024;
constexpr int chunksPerWrite = 6;
constexpr int writeDelayMs = 2;
constexpr int runs = 3;
constexpr double frameBudgetMs = 16;

// A Markdown answer of about 20 KB: paragraphs, lists and fenced code, as models write them.
QString makeAnswer()
{
    const QStringList blocks{
        QStringLiteral("## Streaming and layout\n\nA streamed answer arrives in small pieces, and every batch of "
                       "them is shown at once. The view keeps what was already laid out and only measures the "
                       "part that grew, so that a long answer costs no more per batch than a short one.\n\n"),
        QStringLiteral("- The row of the answer is updated in place.\n- Rows above it are never touched.\n"
                       "- Scrolling follows new messages, not new text.\n\n"),
        QStringLiteral("```cpp\nint sum(const std::vector<int> &values)\n{\n    int total = 0;\n"
                       "    for (int value : values)\n        total += value;\n    return total;\n}\n```\n\n"),
        QStringLiteral("1. First, the question is appended.\n2. Then the empty answer.\n3. Then its text, "
                       "batch by batch, until the stream ends.\n\n"),
    };
    QString answer;
    for (int i = 0; answer.toUtf8().size() < answerBytes; ++i)
        answer += blocks.at(i % blocks.size());
    return answer;
}

FakeProvider::Answer streamOf(const QString &answer)
{
    FakeProvider::Answer stream;
    stream.head(200, {{"Content-Type", "text/event-stream"}});
    QByteArray batch;
    int inBatch = 0;
    for (qsizetype at = 0; at < answer.size(); at += 4) {
        batch += FakeProvider::chunkLine(answer.mid(at, 4)) + "\n\n";
        if (++inBatch == chunksPerWrite) {
            stream.delay(writeDelayMs).write(batch);
            batch.clear();
            inBatch = 0;
        }
    }
    stream.write(batch + "data: [DONE]\n\n");
    return stream.end();
}

struct Result {
    double seconds = 0;
    double cpuMs = 0;
    double longestStallMs = 0;
    int stallsOverBudget = 0;
    // The most CPU time the GUI thread spent between two ticks: its own work, whatever the machine's load.
    double longestBusyCpuMs = 0;
    QList<double> gaps;
    int frames = 0;
    bool complete = false;
};

// Counts the frames painted by the conversation's viewport.
class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        return false;
    }
};

// A 1 ms timer that records how late the event loop comes back to it, and how much CPU time the GUI
// thread used in between.
struct Watchdog {
    QElapsedTimer clock;
    qint64 lastTick = 0;
    double lastCpu = 0;
    QTimer timer;

    explicit Watchdog(Result &result)
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this, &result] {
            const qint64 now = clock.nsecsElapsed();
            const double gap = (now - lastTick) / 1e6;
            result.gaps.append(gap);
            result.longestStallMs = std::max(result.longestStallMs, gap);
            if (gap > frameBudgetMs)
                ++result.stallsOverBudget;
            const double cpu = threadCpuMs();
            result.longestBusyCpuMs = std::max(result.longestBusyCpuMs, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });
    }
    void start()
    {
        lastCpu = threadCpuMs();
        clock.start();
        timer.start();
    }
};

// Runs the event loop (never QTest's waits, which sleep between passes) until done() or the timeout.
void runLoopUntil(const std::function<bool()> &done, QObject *sender, const char *signal, int timeoutMs)
{
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (sender)
        QObject::connect(sender, signal, &loop, SLOT(quit()));
    if (!done())
        loop.exec();
}

// The window at rest, for the machine's own scheduling noise.
Result idleFor(int milliseconds)
{
    Result result;
    Watchdog watchdog(result);
    const double cpuStart = threadCpuMs();
    watchdog.start();
    runLoopUntil([] { return false; }, nullptr, nullptr, milliseconds);
    result.seconds = watchdog.clock.nsecsElapsed() / 1e9;
    result.cpuMs = threadCpuMs() - cpuStart;
    return result;
}

Result runOnce(ChatViewModel &chat, InputTextEditorView &editor, TransparentScrollView &scroll, const QString &answer)
{
    Result result;
    Watchdog watchdog(result);
    // The reader keeps the end of the answer in view.
    QTimer reader;
    reader.setInterval(16);
    QObject::connect(&reader, &QTimer::timeout, [&] { scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum()); });
    FrameCounter counter;
    scroll.viewport()->installEventFilter(&counter);

    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("hello"));
    const double cpuStart = threadCpuMs();
    watchdog.start();
    reader.start();
    QTest::keyClick(&editor, Qt::Key_Return);
    runLoopUntil([&] { return !chat.isProcessing(); }, &chat, SIGNAL(isProcessingChanged()), 60000);
    const bool ended = !chat.isProcessing();
    result.seconds = watchdog.clock.nsecsElapsed() / 1e9;
    result.cpuMs = threadCpuMs() - cpuStart;
    watchdog.timer.stop();
    reader.stop();
    result.frames = counter.frames;
    result.complete = ended && !chat.messages().isEmpty() && chat.messages().constLast().content == answer;
    return result;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size())));
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivo"));
    QApplication::setOrganizationName(QStringLiteral("Kivo"));
    QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.*.debug=false\nllc.brask.Kivo.*.info=false"));

    QThread serverThread;
    QObject anchor;
    anchor.moveToThread(&serverThread);
    serverThread.start();
    FakeProvider *provider = nullptr;
    QMetaObject::invokeMethod(&anchor, [&] { provider = new FakeProvider(); }, Qt::BlockingQueuedConnection);

    // One provider, listed in the settings; the chat service talks to the fake server.
    const Provider local{QUuid::createUuid(), QStringLiteral("Local"), provider->url(QStringLiteral("/v1")).toString(),
                         true, {QStringLiteral("bench-model")}, QStringLiteral("bench-model")};
    UserDefaults::standard().setData(SettingsKeys::providers, Provider::encodeList({local}));
    UserDefaults::standard().setString(SettingsKeys::selectedProvider, Uuid::text(local.id));

    KivoApp kivo;
    kivo.launch();
    OpenAIService::shared().makeService(QStringLiteral("sk-bench"), local.baseURL, QStringLiteral("bench-model"));
    MainWindow *window = kivo.mainWindow();
    window->resize(420, 640);
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fputs("chat_window: the main window did not show\n", stderr);
        return 1;
    }
    auto *editor = window->findChild<InputTextEditorView *>();
    auto *scroll = window->findChild<TransparentScrollView *>();
    ChatViewModel &chat = *AppState::shared().chatAppState()->chatViewModel();

    const QString answer = makeAnswer();
    const FakeProvider::Answer stream = streamOf(answer);
    std::printf("chat_window: a %.1f KB answer in %lld chunks through the main window (%s), %d runs after a warm-up\n",
                answer.toUtf8().size() / 1024.0, static_cast<long long>((answer.size() + 3) / 4),
                qPrintable(QGuiApplication::platformName()), runs);
    const Result idle = idleFor(2000);
    std::printf("  idle window: event-loop gap p50 %.1f ms, p99 %.1f ms, longest %.1f ms, %d over %.0f ms; "
                "at most %.1f ms of CPU between ticks\n",
                percentile(idle.gaps, 0.5), percentile(idle.gaps, 0.99), idle.longestStallMs, idle.stallsOverBudget,
                frameBudgetMs, idle.longestBusyCpuMs);
    double worstStall = 0;
    double worstBusyCpu = 0;
    int overBudget = 0;
    bool allComplete = true;
    for (int run = 0; run <= runs; ++run) {
        chat.clearChat();
        QMetaObject::invokeMethod(&anchor, [&] { provider->enqueue(stream); }, Qt::BlockingQueuedConnection);
        const Result result = runOnce(chat, *editor, *scroll, answer);
        if (run == 0)
            continue;
        std::printf("  run %d: %.2f s, GUI thread busy %.0f%%, %d frames, event-loop gap p50 %.1f ms, p99 %.1f ms, "
                    "longest %.1f ms, %d over %.0f ms; at most %.1f ms of CPU between ticks%s\n",
                    run, result.seconds, 100 * result.cpuMs / (1000 * result.seconds), result.frames,
                    percentile(result.gaps, 0.5), percentile(result.gaps, 0.99),
                    result.longestStallMs, result.stallsOverBudget, frameBudgetMs, result.longestBusyCpuMs,
                    result.complete ? "" : " (INCOMPLETE)");
        worstBusyCpu = std::max(worstBusyCpu, result.longestBusyCpuMs);
        worstStall = std::max(worstStall, result.longestStallMs);
        overBudget += result.stallsOverBudget;
        allComplete = allComplete && result.complete;
    }
    std::printf("chat_window: longest GUI-thread stall %.1f ms, %d stalls over %.0f ms, at most %.1f ms of CPU "
                "between ticks (target: no stall over %.0f ms)\n",
                worstStall, overBudget, frameBudgetMs, worstBusyCpu, frameBudgetMs);

    QMetaObject::invokeMethod(&anchor, [&] { delete provider; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return allComplete ? 0 : 1;
}
