// kivo-test-env: x11
// Streams a 20 KB answer from a local fake provider (on its own thread) through the real main window,
// with the view following the answer like a reader, and reports the stalls of the GUI thread and the
// frames painted.
#include "app/AppState.h"
#include "app/ChatAppState.h"
#include "app/KivoApp.h"
#include "app/MainWindow.h"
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
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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
    double longestStallMs = 0;
    int stallsOverBudget = 0;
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

Result runOnce(ChatViewModel &chat, InputTextEditorView &editor, TransparentScrollView &scroll, const QString &answer)
{
    Result result;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - lastTick) / 1e6;
        result.gaps.append(gap);
        result.longestStallMs = std::max(result.longestStallMs, gap);
        if (gap > frameBudgetMs)
            ++result.stallsOverBudget;
        lastTick = now;
    });
    // The reader keeps the end of the answer in view.
    QTimer reader;
    reader.setInterval(16);
    QObject::connect(&reader, &QTimer::timeout, [&] { scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum()); });
    FrameCounter counter;
    scroll.viewport()->installEventFilter(&counter);

    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("hello"));
    clock.start();
    watchdog.start();
    reader.start();
    QTest::keyClick(&editor, Qt::Key_Return);
    const bool ended = QTest::qWaitFor([&] { return !chat.isProcessing(); }, 60000);
    result.seconds = clock.nsecsElapsed() / 1e9;
    watchdog.stop();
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
    double worstStall = 0;
    int overBudget = 0;
    bool allComplete = true;
    for (int run = 0; run <= runs; ++run) {
        chat.clearChat();
        QMetaObject::invokeMethod(&anchor, [&] { provider->enqueue(stream); }, Qt::BlockingQueuedConnection);
        const Result result = runOnce(chat, *editor, *scroll, answer);
        if (run == 0)
            continue;
        std::printf("  run %d: %.2f s, %d frames, event-loop gap p50 %.1f ms, p99 %.1f ms, longest %.1f ms, "
                    "%d over %.0f ms%s\n",
                    run, result.seconds, result.frames, percentile(result.gaps, 0.5), percentile(result.gaps, 0.99),
                    result.longestStallMs, result.stallsOverBudget, frameBudgetMs,
                    result.complete ? "" : " (INCOMPLETE)");
        worstStall = std::max(worstStall, result.longestStallMs);
        overBudget += result.stallsOverBudget;
        allComplete = allComplete && result.complete;
    }
    std::printf("chat_window: longest GUI-thread stall %.1f ms, %d stalls over %.0f ms (target: none)\n", worstStall,
                overBudget, frameBudgetMs);

    QMetaObject::invokeMethod(&anchor, [&] { delete provider; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return allComplete ? 0 : 1;
}
