// kivo-test-env: x11
// Streams long Markdown answers from a local fake provider (on its own thread) into one conversation of
// the real main window, the view following each answer like a reader, and reports per answer the GUI
// thread's CPU time, its longest stall and the cost of sending; then the memory held after ten answers
// and after "New Chat", and how long "New Chat" holds the window up.
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "engine/ChatViewModel.h"
#include "engine/OpenAIService.h"
#include "engine/Provider.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/FakeProvider.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/markdown/MarkdownView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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
#include <utility>

namespace {

constexpr qsizetype answerChars = 150'000;
constexpr int defaultAnswers = 11;
constexpr int charsPerChunk = 16;
constexpr int chunksPerWrite = 6;
constexpr int writeDelayMs = 2;
constexpr double frameBudgetMs = 16;

// A Markdown answer of about 150,000 characters: headings, paragraphs, lists and fenced code, as models
// write them; each answer's text differs a little, so no row is a copy of another.
QString makeAnswer(int number)
{
    const QStringList blocks{
        QStringLiteral("## Streaming and layout, part %1\n\nA streamed answer arrives in small pieces, and every batch "
                       "of them is shown at once. The view keeps what was already laid out and only measures the "
                       "part that grew, so that a long answer costs no more per batch than a short one.\n\n"),
        QStringLiteral("- The row of answer %1 is updated in place.\n- Rows above it are never touched.\n"
                       "- Scrolling follows new messages, not new text.\n\n"),
        QStringLiteral("```cpp\nint sum_%1(const std::vector<int> &values)\n{\n    int total = 0;\n"
                       "    for (int value : values)\n        total += value;\n    return total;\n}\n```\n\n"),
        QStringLiteral("1. First, question %1 is appended.\n2. Then the empty answer.\n3. Then its text, "
                       "batch by batch, until the stream ends.\n\n"),
    };
    QString answer;
    for (int i = 0; answer.size() < answerChars; ++i)
        answer += blocks.at(i % blocks.size()).arg(number * 1000 + i);
    answer.truncate(answerChars);
    return answer;
}

FakeProvider::Answer streamOf(const QString &answer)
{
    FakeProvider::Answer stream;
    stream.head(200, {{"Content-Type", "text/event-stream"}});
    QByteArray batch;
    int inBatch = 0;
    for (qsizetype at = 0; at < answer.size(); at += charsPerChunk) {
        batch += FakeProvider::chunkLine(answer.mid(at, charsPerChunk)) + "\n\n";
        if (++inBatch == chunksPerWrite) {
            stream.delay(writeDelayMs).write(batch);
            batch.clear();
            inBatch = 0;
        }
    }
    stream.write(batch + "data: [DONE]\n\n");
    return stream.end();
}

// Resident memory of the process, in MB.
double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

struct Result {
    double seconds = 0;
    double cpuMs = 0;
    double longestStallMs = 0;
    int stallsOverBudget = 0;
    // The most CPU time the GUI thread spent between two ticks: its own work, whatever the machine's load.
    double longestBusyCpuMs = 0;
    // From pressing Return until the event loop comes back.
    double sendMs = 0;
    double sendCpuMs = 0;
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
    std::function<void(double gapMs, double cpuMs)> onTick;

    explicit Watchdog(Result &result)
    {
        // Ticks allocate nothing: a tick that had to grow the list could wait on the allocator.
        result.gaps.reserve(1 << 17);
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
            if (onTick)
                std::exchange(onTick, nullptr)(gap, cpu - lastCpu);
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
    // The time since the last tick counts as the current gap.
    void restartGap()
    {
        lastTick = clock.nsecsElapsed();
        lastCpu = threadCpuMs();
    }
};

// Runs the event loop (never QTest's waits, which sleep between passes) until done() or the timeout.
void runLoopUntil(const std::function<bool()> &done, QObject *sender, const char *signal, int timeoutMs)
{
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (sender)
        QObject::connect(sender, signal, &loop, SLOT(quit()));
    // Without a signal to wait for, done is asked now and then.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    if (!sender)
        poll.start(5);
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

// Types a question, sends it with Return and follows the answer to its end, like a reader.
Result askAndFollow(ChatViewModel &chat, InputTextEditorView &editor, TransparentScrollView &scroll, int number,
                    const QString &answer, const std::function<bool()> &answerDrawn)
{
    Result result;
    Watchdog watchdog(result);
    QTimer reader;
    reader.setInterval(16);
    QObject::connect(&reader, &QTimer::timeout, [&] { scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum()); });
    FrameCounter counter;
    scroll.viewport()->installEventFilter(&counter);

    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("question %1").arg(number));
    const double cpuStart = threadCpuMs();
    watchdog.start();
    reader.start();
    QElapsedTimer send;
    send.start();
    const double sendCpu = threadCpuMs();
    watchdog.onTick = [&](double, double) {
        result.sendMs = send.nsecsElapsed() / 1e6;
        result.sendCpuMs = threadCpuMs() - sendCpu;
    };
    watchdog.restartGap();
    QTest::keyClick(&editor, Qt::Key_Return);
    runLoopUntil([&] { return !chat.isProcessing(); }, &chat, SIGNAL(isProcessingChanged()), 300000);
    const bool ended = !chat.isProcessing();
    // The reader reads the answer to its end before asking again: its last text is drawn.
    runLoopUntil(answerDrawn, nullptr, nullptr, 30000);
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
    auto *list = window->findChild<ChatMessageList *>();
    ChatViewModel &chat = *AppState::shared().chatAppState()->chatViewModel();
    // KIVO_BENCH_ANSWERS=3 asks fewer questions (the memory figure is then taken after all but the last).
    const int answers = std::max(2, qEnvironmentVariableIsSet("KIVO_BENCH_ANSWERS")
                                        ? qEnvironmentVariableIntValue("KIVO_BENCH_ANSWERS")
                                        : defaultAnswers);

    std::printf("chat_window: %d Markdown answers of %lld characters (%d-character chunks) streamed into one "
                "conversation through the main window (%s), the view following each answer\n",
                answers, static_cast<long long>(answerChars), charsPerChunk, qPrintable(QGuiApplication::platformName()));
    const Result idle = idleFor(2000);
    const double rssIdle = rssMb();
    std::printf("  idle window: event-loop gap p50 %.1f ms, p99 %.1f ms, longest %.1f ms, %d over %.0f ms; "
                "at most %.1f ms of CPU between ticks; RSS %.1f MB\n",
                percentile(idle.gaps, 0.5), percentile(idle.gaps, 0.99), idle.longestStallMs, idle.stallsOverBudget,
                frameBudgetMs, idle.longestBusyCpuMs, rssIdle);
    bool allComplete = true;
    double firstCpu = 0;
    double firstStall = 0;
    double worstSend = 0;
    double worstLaterStall = 0;
    double worstLaterCpu = 0;
    double rssAfterTen = 0;
    for (int number = 1; number <= answers; ++number) {
        const QString answer = makeAnswer(number);
        const FakeProvider::Answer stream = streamOf(answer);
        // The requests carry the whole conversation; the server keeps none, so that only the app's memory counts.
        QMetaObject::invokeMethod(&anchor, [&] {
            provider->clearRequests();
            provider->enqueue(stream);
        }, Qt::BlockingQueuedConnection);
        const Result result = askAndFollow(chat, *editor, *scroll, number, answer, [list] {
            const MarkdownView *markdown = list->rows().isEmpty() ? nullptr : list->rows().constLast()->content()->markdownView();
            return markdown && markdown->isUpToDate();
        });
        std::printf("  answer %2d: %.2f s, GUI CPU %.2f s (%.0f%%), %d frames, gap p50 %.1f ms, p99 %.1f ms, "
                    "longest %.1f ms, %d over %.0f ms, at most %.1f ms of CPU between ticks; send %.1f ms "
                    "(%.1f ms CPU)%s\n",
                    number, result.seconds, result.cpuMs / 1000, 100 * result.cpuMs / (1000 * result.seconds),
                    result.frames, percentile(result.gaps, 0.5), percentile(result.gaps, 0.99), result.longestStallMs,
                    result.stallsOverBudget, frameBudgetMs, result.longestBusyCpuMs, result.sendMs, result.sendCpuMs,
                    result.complete ? "" : " (INCOMPLETE)");
        std::fflush(stdout);
        allComplete = allComplete && result.complete;
        worstSend = std::max(worstSend, result.sendMs);
        if (number == 1) {
            firstCpu = result.cpuMs;
            firstStall = result.longestStallMs;
        } else {
            worstLaterCpu = std::max(worstLaterCpu, result.cpuMs);
            worstLaterStall = std::max(worstLaterStall, result.longestStallMs);
        }
        if (number == answers - 1) {
            runLoopUntil([] { return false; }, nullptr, nullptr, 1000);
            rssAfterTen = rssMb();
        }
    }
    // "New Chat", then the window at rest again.
    Result newChat;
    {
        Watchdog watchdog(newChat);
        watchdog.start();
        QElapsedTimer clear;
        clear.start();
        chat.clearChatStoppingStream();
        newChat.sendMs = clear.nsecsElapsed() / 1e6;
        runLoopUntil([] { return false; }, nullptr, nullptr, 2000);
    }
    const double rssAfterNewChat = rssMb();
    std::printf("chat_window: answer 1: GUI CPU %.2f s, longest stall %.1f ms; answers 2-%d: GUI CPU at most %.2f s "
                "(%.2fx), longest stall %.1f ms; longest send %.1f ms (targets: no stall over %.0f ms, CPU flat, "
                "send under %.0f ms)\n",
                firstCpu / 1000, firstStall, answers, worstLaterCpu / 1000, worstLaterCpu / std::max(firstCpu, 1.0),
                worstLaterStall, worstSend, frameBudgetMs, frameBudgetMs);
    std::printf("chat_window: RSS idle %.1f MB, after ten answers %.1f MB, after New Chat %.1f MB; New Chat took %.0f ms, "
                "longest stall in the 2 s after it %.0f ms (New Chat included)\n",
                rssIdle, rssAfterTen, rssAfterNewChat, newChat.sendMs, newChat.longestStallMs);

    QMetaObject::invokeMethod(&anchor, [&] { delete provider; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return allComplete ? 0 : 1;
}
