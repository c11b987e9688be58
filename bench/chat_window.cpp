// kivo-test-env: x11
// Streams long Markdown answers from a local fake provider (on its own thread) into one conversation of
// the real main window, the view following each answer like a reader, and reports per answer the GUI
// thread's CPU time, its longest stall, the cost of sending, the heap the answer keeps and how long keys
// typed meanwhile (real key events through the X server) take to appear; then the memory held after ten
// answers and after "New Chat", how long "New Chat" holds the window up, and the memory once the window is
// hidden (the app no longer active, when the freed memory is handed back).
//
// KIVO_BENCH_ANSWER picks the answers: "mixed" (default: headings, paragraphs, lists and one fenced block
// in four), "code" (code-heavy: a fenced block after every paragraph, about 290 per answer), "crvt" (a
// table whose 250 KB of rows end in carriage returns and vertical tabs, shown plain), "rows" (330 KB of
// two-column rows split by carriage returns and vertical tabs) or "line" (one line of words without a line
// feed, KIVO_BENCH_LINE_KB kilobytes). KIVO_BENCH_CHUNK sets the characters per streamed chunk (16);
// KIVO_BENCH_TAIL_MS=N goes on watching N ms after each answer is drawn, keys still typed. KIVO_BENCH_ANSWERS
// sets how many; KIVO_BENCH_HOG=N runs N busy loops beside the application for the whole run;
// KIVO_BENCH_SMAPS=1 ends with the resident memory per mapping; KIVO_BENCH_PASSES=MS prints each pass of the
// GUI thread with at least MS of its own CPU between two ticks or over 16 ms long, with the events it handled for
// 0.5 ms or more (and the widgets drawn for 1 ms or more), its time by kind of event and outside any event;
// KIVO_BENCH_STOP_AFTER_ANSWERS=1 ends the process right after the answers, so that a heap profiler
// (heaptrack) lists what the conversation holds. KIVO_BENCH_ROUNDS=N repeats the answers, "New Chat" and
// hiding N times in one run (the window shown again between rounds): the memory after each round, once the
// window has been inactive for 5 s, is compared with the idle window's at the start, as a user who chats,
// starts anew and leaves the app over a long session would see it. KIVO_BENCH_SCROLL=0 leaves out
// scrolling back.
// KIVO_BENCH_FIRST_SENDS=N measures instead, in N fresh processes for each of two ways of asking, the time from
// the Return key in the message editor to the fake provider receiving the request, for the first and the
// second message of the process, and the GUI thread's longest pass around the first send: the first question
// typed a key every 80 ms once the window is up and at rest (the network module opened while typing), or
// typed at once and sent right after its first key (the module still being opened when Return comes).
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
#include "platform/MemoryTrim.h"
#include "support/FakeProvider.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/markdown/MarkdownView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "BenchAnswers.h"
#include "BenchTools.h"
#include "PassRecorder.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double frameBudgetMs = 16;

constexpr int defaultAnswers = 11;
// Characters per streamed chunk: KIVO_BENCH_CHUNK sets another count (a fast provider sends a few hundred).
int charsPerChunk = 16;
constexpr int chunksPerWrite = 6;
constexpr int writeDelayMs = 2;

// A table of 64 columns whose 250 KB of rows end in carriage returns and vertical tabs, just under the size
// above which the guard refuses a text unread: the parser would see a table of thousands of cells, so the
// answer is shown plain.
QString tableAnswer(int number)
{
    QString answer = QStringLiteral("Table %1\n\n|").arg(number) + QStringLiteral("h|").repeated(64) + QStringLiteral("\n|")
                     + QStringLiteral("-|").repeated(64) + u'\n';
    while (answer.size() < 250 * 1024)
        answer += QStringLiteral("|x\r\v");
    return answer;
}

// A table of two columns whose 330 KB of rows are split by carriage returns and vertical tabs instead of line
// feeds: one line as far as the plain text goes, thousands of rows to a Markdown parser.
QString brokenRowsAnswer(int number)
{
    QString answer = QStringLiteral("| a | b |\n|---|---|\n");
    for (int row = 0; answer.size() < 330 * 1024; ++row)
        answer += QStringLiteral("| %1 | %2 |").arg(number).arg(row) + (row % 2 ? u'\v' : u'\r');
    return answer;
}

// One line of words and no line feed, KIVO_BENCH_LINE_KB kilobytes long (2048 unless set).
QString oneLineAnswer(int number)
{
    const qsizetype size = 1024 * qsizetype(qEnvironmentVariableIsSet("KIVO_BENCH_LINE_KB") ? qEnvironmentVariableIntValue("KIVO_BENCH_LINE_KB") : 2048);
    const QStringList words = QStringLiteral("the answer goes on in one line without end and never breaks it %1")
                                         .arg(number).split(u' ');
    QString answer;
    answer.reserve(size + 16);
    for (qsizetype i = 0; answer.size() < size; ++i)
        answer += words.at(i % words.size()) + u' ';
    answer.truncate(size);
    return answer;
}

QString makeAnswer(const QString &kind, int number)
{
    if (kind == u"code")
        return BenchAnswers::code(number);
    if (kind == u"crvt")
        return tableAnswer(number);
    if (kind == u"rows")
        return brokenRowsAnswer(number);
    if (kind == u"line")
        return oneLineAnswer(number);
    return BenchAnswers::mixed(number);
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

// A line of /proc/self/status in kB ("VmRSS", "RssAnon", "RssFile"), in MB.
double statusMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Resident memory of the process, in MB.
double rssMb()
{
    return statusMb("VmRSS");
}

// Where the resident memory is and what the C library holds: anonymous pages (the heap among them) and
// mapped files (libraries' code and data), the heap the library got from the system in all its arenas,
// how much of it is in use and free, and what it mapped on its own for large blocks.
QString memoryDetail()
{
    const struct mallinfo2 info = mallinfo2();
    return QStringLiteral("anonymous %1 MB, files %2 MB; heap from the system %3 MB (in use %4 MB, free %5 MB), "
                          "large blocks mapped on their own %6 MB")
        .arg(statusMb("RssAnon"), 0, 'f', 1)
        .arg(statusMb("RssFile"), 0, 'f', 1)
        .arg(info.arena / 1e6, 0, 'f', 1)
        .arg(info.uordblks / 1e6, 0, 'f', 1)
        .arg(info.fordblks / 1e6, 0, 'f', 1)
        .arg(info.hblkhd / 1e6, 0, 'f', 1);
}

struct Result {
    double seconds = 0;
    double cpuMs = 0;
    double longestStallMs = 0;
    int stallsOverBudget = 0;
    // Those of them in which the GUI thread ran for the budget or more by its own CPU clock (the others are
    // the machine's: the thread waited, was preempted or was not run).
    int ownOverBudget = 0;
    // The most CPU time the GUI thread spent between two ticks: its own work, whatever the machine's load.
    double longestBusyCpuMs = 0;
    // From pressing Return until the event loop comes back.
    double sendMs = 0;
    double sendCpuMs = 0;
    QList<double> gaps;
    int frames = 0;
    bool complete = false;
    // From sending a key through the X server until the message editor has drawn it.
    QList<double> keyMs;
    int keysSent = 0;
    // KIVO_BENCH_TAIL_MS: the time after the answer is drawn, the reader still typing: the GUI thread's CPU
    // in it, its longest stall and most CPU between two ticks, and the slowest key typed in it.
    double tailSeconds = 0;
    double tailCpuMs = 0;
    double tailLongestStallMs = 0;
    double tailLongestBusyCpuMs = 0;
    double tailSlowestKeyMs = 0;
    int tailKeys = 0;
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

// Types into the focused window through the X server, as a user would, on a thread and connection of its own:
// a letter, then Backspace, one key every interval. The GUI thread notes when each key reaches the message
// editor and when the editor has drawn it; keys arrive in the order sent.
class Typist : public QObject {
public:
    static constexpr int intervalMs = 150;

    explicit Typist(QWidget *editor)
        : m_editor(editor)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        for (auto [keysym, code] : {std::pair{0x78u, &m_letter}, std::pair{0xff08u, &m_backspace}}) {
            if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
                *code = codes[0];
                free(codes);
            }
        }
        xcb_key_symbols_free(symbols);
        editor->installEventFilter(this);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(editor))
            area->viewport()->installEventFilter(this);
    }
    ~Typist() override
    {
        stop();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool canType() const { return m_connection && !xcb_connection_has_error(m_connection) && m_letter && m_backspace; }

    void start(Result &result)
    {
        if (!canType())
            return;
        m_result = &result;
        m_running = true;
        m_thread = std::thread([this] {
            for (bool letter = true; m_running; letter = !letter) {
                const xcb_keycode_t code = letter ? m_letter : m_backspace;
                {
                    const std::lock_guard lock(m_lock);
                    m_sent.push_back(monotonicMs());
                }
                xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                xcb_flush(m_connection);
                for (int slept = 0; slept < intervalMs && m_running; slept += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    // Types a letter and Backspace, and waits for them to arrive.
    void typeOnce()
    {
        if (!canType())
            return;
        for (const xcb_keycode_t code : {m_letter, m_backspace}) {
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(m_connection);
        runForMs(300);
    }

    // Stops typing, and waits a little for the keys on their way.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_running = false;
        m_thread.join();
        runForMs(300);
        const std::lock_guard lock(m_lock);
        if (m_result)
            m_result->keysSent = int(m_sent.size());
        m_result = nullptr;
        m_sent.clear();
        m_arrived = 0;
        m_waitingForPaint = false;
    }

    static double monotonicMs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_result)
            return false;
        if (watched == m_editor && event->type() == QEvent::KeyPress) {
            const std::lock_guard lock(m_lock);
            if (m_arrived < m_sent.size())
                m_pendingSentAt = m_sent.at(m_arrived++);
            m_waitingForPaint = true;
        } else if (event->type() == QEvent::Paint && m_waitingForPaint && watched != m_editor) {
            m_waitingForPaint = false;
            m_result->keyMs.append(monotonicMs() - m_pendingSentAt);
        }
        return false;
    }

private:
    static void runForMs(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QWidget *m_editor;
    xcb_connection_t *m_connection = nullptr;
    xcb_keycode_t m_letter = 0;
    xcb_keycode_t m_backspace = 0;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_lock;
    std::vector<double> m_sent;
    size_t m_arrived = 0;
    double m_pendingSentAt = 0;
    bool m_waitingForPaint = false;
    Result *m_result = nullptr;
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
            const double cpu = threadCpuMs();
            if (gap > frameBudgetMs) {
                ++result.stallsOverBudget;
                if (cpu - lastCpu >= frameBudgetMs)
                    ++result.ownOverBudget;
            }
            result.longestBusyCpuMs = std::max(result.longestBusyCpuMs, cpu - lastCpu);
            if (onTick)
                std::exchange(onTick, nullptr)(gap, cpu - lastCpu);
            static_cast<PassRecorder *>(qApp)->tick(gap, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });
    }
    void start()
    {
        lastCpu = threadCpuMs();
        clock.start();
        timer.start();
        static_cast<PassRecorder *>(qApp)->startPass();
    }
    // The time since the last tick counts as the current gap.
    void restartGap()
    {
        lastTick = clock.nsecsElapsed();
        lastCpu = threadCpuMs();
        static_cast<PassRecorder *>(qApp)->startPass();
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

// Scrolls the conversation to its top and back to its end, step pixels every 16 ms, as a reader flicking
// through it with the wheel: the answers long scrolled away are drawn again on the way.
Result scrollThrough(TransparentScrollView &scroll, int step)
{
    Result result;
    Watchdog watchdog(result);
    QScrollBar *bar = scroll.verticalScrollBar();
    bool up = true;
    QTimer reader;
    reader.setInterval(16);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (up && bar->value() == bar->minimum())
            up = false;
        bar->setValue(bar->value() + (up ? -step : step));
    });
    const double cpuStart = threadCpuMs();
    watchdog.start();
    reader.start();
    runLoopUntil([&] { return !up && bar->value() == bar->maximum(); }, nullptr, nullptr, 120000);
    result.seconds = watchdog.clock.nsecsElapsed() / 1e9;
    result.cpuMs = threadCpuMs() - cpuStart;
    result.complete = !up && bar->value() == bar->maximum();
    return result;
}

// Types a question, sends it with Return and follows the answer to its end, like a reader.
Result askAndFollow(ChatViewModel &chat, InputTextEditorView &editor, TransparentScrollView &scroll, int number,
                    const QString &answer, const std::function<bool()> &answerDrawn, Typist &typist)
{
    Result result;
    result.keyMs.reserve(4096);
    Watchdog watchdog(result);
    QTimer reader;
    reader.setInterval(16);
    QObject::connect(&reader, &QTimer::timeout, [&] { scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum()); });
    FrameCounter counter;
    scroll.viewport()->installEventFilter(&counter);

    editor.setFocus();
    editor.setText(QString());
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
    // The reader types meanwhile (the next question, say).
    typist.start(result);
    runLoopUntil([&] { return !chat.isProcessing(); }, &chat, SIGNAL(isProcessingChanged()), 300000);
    const bool ended = !chat.isProcessing();
    // The reader reads the answer to its end before asking again: its last text is drawn.
    runLoopUntil(answerDrawn, nullptr, nullptr, 30000);
    result.seconds = watchdog.clock.nsecsElapsed() / 1e9;
    result.cpuMs = threadCpuMs() - cpuStart;
    if (const int tailMs = qEnvironmentVariableIntValue("KIVO_BENCH_TAIL_MS"); tailMs > 0) {
        // What the window still does once the answer is drawn, while the reader types on.
        const double longestStall = std::exchange(result.longestStallMs, 0);
        const double longestBusy = std::exchange(result.longestBusyCpuMs, 0);
        const qsizetype keysBefore = result.keyMs.size();
        const double tailCpuStart = threadCpuMs();
        QElapsedTimer tail;
        tail.start();
        runLoopUntil([] { return false; }, nullptr, nullptr, tailMs);
        result.tailSeconds = tail.nsecsElapsed() / 1e9;
        result.tailCpuMs = threadCpuMs() - tailCpuStart;
        result.tailLongestStallMs = std::exchange(result.longestStallMs, longestStall);
        result.tailLongestBusyCpuMs = std::exchange(result.longestBusyCpuMs, longestBusy);
        result.tailKeys = int(result.keyMs.size() - keysBefore);
        for (qsizetype i = keysBefore; i < result.keyMs.size(); ++i)
            result.tailSlowestKeyMs = std::max(result.tailSlowestKeyMs, result.keyMs.at(i));
        result.keyMs.resize(keysBefore);
    }
    typist.stop();
    watchdog.timer.stop();
    reader.stop();
    result.frames = counter.frames;
    result.complete = ended && !chat.messages().isEmpty() && chat.messages().constLast().content == answer;
    return result;
}

// One send of a fresh process: from Return to the request at the provider, and the GUI thread's passes from
// Return until the answer is drawn.
struct FirstSend {
    double returnToRequestMs = -1;
    Result passes;
};

// Types the question (a key every keyIntervalMs, or all at once when zero), sends it with Return and waits for
// the request to reach the provider and the answer to end.
FirstSend sendAndWait(ChatViewModel &chat, InputTextEditorView &editor, const QString &question, int keyIntervalMs,
                      const std::atomic<qint64> &requestAtNs, const std::atomic<int> &requests)
{
    editor.setFocus();
    editor.setText(QString());
    for (const QChar c : question) {
        QTest::keyClicks(&editor, QString(c));
        if (keyIntervalMs)
            runLoopUntil([] { return false; }, nullptr, nullptr, keyIntervalMs);
    }
    FirstSend send;
    const int requestsBefore = requests.load();
    Watchdog watchdog(send.passes);
    watchdog.start();
    const qint64 returnAtNs = qint64(Typist::monotonicMs() * 1e6);
    QTest::keyClick(&editor, Qt::Key_Return);
    runLoopUntil([&] { return requests.load() > requestsBefore && !chat.isProcessing(); }, nullptr, nullptr, 30000);
    if (requests.load() > requestsBefore)
        send.returnToRequestMs = (requestAtNs.load() - returnAtNs) / 1e6;
    return send;
}

// A child process of KIVO_BENCH_FIRST_SENDS: the first two messages of a fresh window, one line of figures.
int firstSends(const QByteArray &way, ChatViewModel &chat, InputTextEditorView &editor, FakeProvider *provider,
               QObject &anchor)
{
    std::atomic<qint64> requestAtNs{0};
    std::atomic<int> requests{0};
    QMetaObject::invokeMethod(&anchor, [&] {
        QObject::connect(provider, &FakeProvider::requestReceived, provider, [&] {
            requestAtNs = qint64(Typist::monotonicMs() * 1e6);
            ++requests;
        }, Qt::DirectConnection);
        provider->setDefaultAnswer(streamOf(QStringLiteral("A short answer, in **two** words or so.")));
    }, Qt::BlockingQueuedConnection);
    // The window up and at rest: what it does once idle (the key read, say) is done.
    runLoopUntil([] { return false; }, nullptr, nullptr, 1500);
    const bool quick = way == "quick";
    const FirstSend first = sendAndWait(chat, editor, QStringLiteral("question 1"), quick ? 0 : 80, requestAtNs, requests);
    runLoopUntil([] { return false; }, nullptr, nullptr, 300);
    const FirstSend second = sendAndWait(chat, editor, QStringLiteral("question 2"), quick ? 0 : 80, requestAtNs, requests);
    std::printf("first-send: %s %.3f %.3f %.3f %.3f\n", way.constData(), first.returnToRequestMs,
                second.returnToRequestMs, first.passes.longestStallMs, first.passes.longestBusyCpuMs);
    std::fflush(stdout);
    return first.returnToRequestMs < 0 || second.returnToRequestMs < 0 ? 1 : 0;
}

// Runs this benchmark in fresh processes, rounds for each way of asking, and prints the median and range of
// their figures.
int runFirstSends(const char *program, int rounds)
{
    std::printf("chat_window: the first two messages of %d fresh processes for each way of asking: Return to the request "
                "at the provider, and the GUI thread's longest pass from the first Return until its answer is drawn\n",
                rounds);
    const auto summary = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        if (values.isEmpty())
            return QStringLiteral("-");
        return QStringLiteral("median %1 ms (%2 to %3)")
            .arg(values.at(values.size() / 2), 0, 'f', 1)
            .arg(values.constFirst(), 0, 'f', 1)
            .arg(values.constLast(), 0, 'f', 1);
    };
    int failures = 0;
    for (const char *way : {"idle", "quick"}) {
        QList<double> first, second, longest, longestCpu;
        for (int round = 0; round < rounds; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KIVO_BENCH_FIRST_SEND"), QString::fromLatin1(way));
            environment.remove(QStringLiteral("KIVO_BENCH_FIRST_SENDS"));
            child.setProcessEnvironment(environment);
            child.start(QString::fromLocal8Bit(program), {});
            child.waitForFinished(120000);
            bool found = false;
            for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 6 && parts[0] == "first-send:") {
                    first.append(parts[2].toDouble());
                    second.append(parts[3].toDouble());
                    longest.append(parts[4].toDouble());
                    longestCpu.append(parts[5].toDouble());
                    found = child.exitCode() == 0;
                } else if (!line.isEmpty()) {
                    std::printf("    %s\n", line.constData());
                }
            }
            failures += !found;
        }
        std::printf("  %s: first message %s; second %s; longest pass around the first send %s, CPU in it %s\n",
                    std::strcmp(way, "idle") == 0 ? "typed a key every 80 ms once the window is at rest"
                                                   : "typed at once and sent right after its first key",
                    qPrintable(summary(first)), qPrintable(summary(second)), qPrintable(summary(longest)),
                    qPrintable(summary(longestCpu)));
        std::fflush(stdout);
    }
    if (failures)
        std::printf("  (%d runs without figures)\n", failures);
    return failures ? 1 : 0;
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
    MemoryTrim::setUpAllocator(); // as the app's main() does
    PassRecorder app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivo"));
    QApplication::setOrganizationName(QStringLiteral("Kivo"));
    QLoggingCategory::setFilterRules(QStringLiteral("llc.brask.Kivo.*.debug=false\nllc.brask.Kivo.*.info=false"));
    if (qEnvironmentVariableIsSet("KIVO_BENCH_FIRST_SENDS"))
        return runFirstSends(argv[0], std::max(1, qEnvironmentVariableIntValue("KIVO_BENCH_FIRST_SENDS")));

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

    const int hogs = CpuHog::requested();
    const CpuHog hog(hogs);
    const QString kind = qEnvironmentVariableIsSet("KIVO_BENCH_ANSWER") ? qEnvironmentVariable("KIVO_BENCH_ANSWER")
                                                                         : QStringLiteral("mixed");

    if (qEnvironmentVariableIntValue("KIVO_BENCH_CHUNK") > 0)
        charsPerChunk = qEnvironmentVariableIntValue("KIVO_BENCH_CHUNK");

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
    if (qEnvironmentVariableIsSet("KIVO_BENCH_FIRST_SEND")) {
        const int status = firstSends(qgetenv("KIVO_BENCH_FIRST_SEND"), chat, *editor, provider, anchor);
        QMetaObject::invokeMethod(&anchor, [&] { delete provider; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        return status;
    }
    const int answers = std::max(2, qEnvironmentVariableIsSet("KIVO_BENCH_ANSWERS")
                                        ? qEnvironmentVariableIntValue("KIVO_BENCH_ANSWERS")
                                        : defaultAnswers);

    std::printf("chat_window: %d %s answers of %lld characters (%lld code blocks, %d-character chunks) streamed into one "
                "conversation through the main window (%s), the view following each answer; %s\n",
                answers, qPrintable(kind), static_cast<long long>(makeAnswer(kind, 1).size()),
                static_cast<long long>(makeAnswer(kind, 1).count(QStringLiteral("```")) / 2), charsPerChunk,
                qPrintable(QGuiApplication::platformName()),
                hog.size() ? qPrintable(QStringLiteral("%1 busy loops beside it").arg(hog.size())) : "nothing else started");
    Typist typist(editor);
    if (!typist.canType())
        std::printf("  (no keys typed: XTest is not available)\n");
    // A user types the first question through the X server, which is when Qt reads the keyboard's compose
    // table (about 15 ms, once per process). The questions here are typed as Qt events: a key goes through
    // the X server first, so that this reading does not land inside the first answer.
    editor->setFocus();
    typist.typeOnce();
    const Result idle = idleFor(2000);
    const double rssIdle = rssMb();
    const double heapIdle = heapInUse();
    std::printf("  idle window: event-loop gap p50 %.1f ms, p99 %.1f ms, longest %.1f ms, %d over %.0f ms; "
                "at most %.1f ms of CPU between ticks; RSS %.1f MB\n",
                percentile(idle.gaps, 0.5), percentile(idle.gaps, 0.99), idle.longestStallMs, idle.stallsOverBudget,
                frameBudgetMs, idle.longestBusyCpuMs, rssIdle);
    std::printf("  idle window: %s\n", qPrintable(memoryDetail()));
    const int rounds = std::max(1, qEnvironmentVariableIntValue("KIVO_BENCH_ROUNDS"));
    bool allComplete = true;
    double firstCpu = 0;
    double firstStall = 0;
    double worstSend = 0;
    double worstLaterStall = 0;
    double worstLaterCpu = 0;
    double rssAfterTen = 0;
    double heapAfterTen = 0;
    double worstKeyMs = 0;
    // Passes over the frame budget while the answers streamed: all, those with as much of the GUI thread's own
    // CPU, and the answers with any.
    int passesOver = 0;
    int passesOwn = 0;
    int answersOver = 0;
    // The heap at rest before each answer and after the last, with the benchmark's own buffers of the answer
    // before (its text, its stream, the ticks recorded) gone: what each answer keeps, and nothing else.
    for (int round = 1; round <= rounds; ++round) {
        if (round > 1) {
            // The user comes back to the app and chats again.
            window->show();
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                std::printf("  (the window did not become active again)\n");
            runLoopUntil([] { return false; }, nullptr, nullptr, 1000);
            std::printf("  round %d\n", round);
        }
        QList<double> heapAtRest;
        for (int number = 1; number <= answers; ++number) {
            runLoopUntil([] { return false; }, nullptr, nullptr, 1000);
            heapAtRest.append(heapInUse());
            const QString answer = makeAnswer(kind, (round - 1) * answers + number);
            const double heapBefore = heapInUse();
            const FakeProvider::Answer stream = streamOf(answer);
            // The requests carry the whole conversation; the server keeps none, so that only the app's memory counts.
            QMetaObject::invokeMethod(&anchor, [&] {
                provider->clearRequests();
                provider->enqueue(stream);
            }, Qt::BlockingQueuedConnection);
            const Result result = askAndFollow(chat, *editor, *scroll, number, answer, [list] {
                const MarkdownView *markdown = list->rows().isEmpty() ? nullptr : list->rows().constLast()->content()->markdownView();
                const MessageContentView *content = list->rows().isEmpty() ? nullptr : list->rows().constLast()->content();
                if (content && content->presentation() == MessageContentView::Presentation::Plain)
                    return true; // shown plain: drawn as it arrives
                return markdown && markdown->isUpToDate();
            }, typist);
            // What the answer keeps once drawn, its parses freed (on their threads) and its code highlighted.
            runLoopUntil([] { return false; }, nullptr, nullptr, 600);
            const double heapKept = heapInUse() - heapBefore;
            std::printf("  answer %2d: %.2f s, GUI CPU %.2f s (%.0f%%), %d frames, gap p50 %.1f ms, p99 %.1f ms, "
                        "longest %.1f ms, %d over %.0f ms (%d of its own CPU), at most %.1f ms of CPU between ticks; send %.1f ms "
                        "(%.1f ms CPU); keeps %.1f MB (%.0fx its text); keys typed %d, drawn within %.0f ms (median %.0f)%s\n",
                        number, result.seconds, result.cpuMs / 1000, 100 * result.cpuMs / (1000 * result.seconds),
                        result.frames, percentile(result.gaps, 0.5), percentile(result.gaps, 0.99), result.longestStallMs,
                        result.stallsOverBudget, frameBudgetMs, result.ownOverBudget, result.longestBusyCpuMs, result.sendMs, result.sendCpuMs,
                        heapKept / 1e6, heapKept / (2.0 * answer.size()), result.keysSent,
                        result.keyMs.isEmpty() ? 0.0 : percentile(result.keyMs, 1.0), percentile(result.keyMs, 0.5),
                        result.complete ? "" : " (INCOMPLETE)");
            if (result.tailSeconds > 0)
                std::printf("    then %.1f s with the answer drawn: GUI CPU %.2f s (%.0f%%), longest stall %.1f ms, at most %.1f ms "
                            "of CPU between ticks; %d keys typed, drawn within %.0f ms\n",
                            result.tailSeconds, result.tailCpuMs / 1000, 100 * result.tailCpuMs / (1000 * result.tailSeconds),
                            result.tailLongestStallMs, result.tailLongestBusyCpuMs, result.tailKeys, result.tailSlowestKeyMs);
            app.printTotals();
            passesOver += result.stallsOverBudget;
            passesOwn += result.ownOverBudget;
            answersOver += result.stallsOverBudget > 0;
            if (!result.keyMs.isEmpty())
                worstKeyMs = std::max(worstKeyMs, percentile(result.keyMs, 1.0));
            std::fflush(stdout);
            allComplete = allComplete && result.complete;
            worstSend = std::max(worstSend, result.sendMs);
            if (number == 1 && round == 1) {
                firstCpu = result.cpuMs;
                firstStall = result.longestStallMs;
            } else {
                worstLaterCpu = std::max(worstLaterCpu, result.cpuMs);
                worstLaterStall = std::max(worstLaterStall, result.longestStallMs);
            }
            if (number == answers - 1) {
                runLoopUntil([] { return false; }, nullptr, nullptr, 1000);
                rssAfterTen = rssMb();
                heapAfterTen = heapInUse();
            }
        }
        // The last request, with the whole conversation (megabytes), goes too: only the app's memory counts.
        QMetaObject::invokeMethod(&anchor, [&] { provider->clearRequests(); }, Qt::BlockingQueuedConnection);
        runLoopUntil([] { return false; }, nullptr, nullptr, 1000);
        heapAtRest.append(heapInUse());
        {
            QStringList kept;
            for (qsizetype i = 1; i < heapAtRest.size(); ++i)
                kept.append(QString::number((heapAtRest[i] - heapAtRest[i - 1]) / 1e6, 'f', 2));
            std::printf("  heap each answer keeps at rest (its text is %.1f MB): %s MB\n", 2.0 * makeAnswer(kind, 1).size() / 1e6,
                        qPrintable(kept.join(QStringLiteral(", "))));
            std::fflush(stdout);
        }
        if (qEnvironmentVariableIsSet("KIVO_BENCH_STOP_AFTER_ANSWERS")) {
            std::printf("  stopped after the answers: heap in use %.1f MB\n", heapInUse() / 1e6);
            std::fflush(stdout);
            std::_Exit(0);
        }
        // The reader scrolls back through the whole conversation and down again.
        if (round == 1 && qEnvironmentVariable("KIVO_BENCH_SCROLL") != u"0") {
            const double heapBefore = heapInUse();
            const Result back = scrollThrough(*scroll, 240);
            runLoopUntil([] { return false; }, nullptr, nullptr, 600);
            std::printf("  scrolled to the top and back, 240 px every 16 ms: %.2f s, GUI CPU %.2f s, longest stall %.1f ms, "
                        "%d over %.0f ms (%d of its own CPU), at most %.1f ms of CPU between ticks; heap %+.1f MB after it%s\n",
                        back.seconds, back.cpuMs / 1000, back.longestStallMs, back.stallsOverBudget, frameBudgetMs, back.ownOverBudget,
                        back.longestBusyCpuMs, (heapInUse() - heapBefore) / 1e6, back.complete ? "" : " (INCOMPLETE)");
            std::fflush(stdout);
        }
        // "New Chat", then the window at rest again.
        // The reader types meanwhile: keys that have to wait for the memory handed back are counted.
        Result newChat;
        newChat.keyMs.reserve(4096);
        {
            Watchdog watchdog(newChat);
            watchdog.start();
            QElapsedTimer clear;
            clear.start();
            chat.clearChatStoppingStream();
            newChat.sendMs = clear.nsecsElapsed() / 1e6;
            typist.start(newChat);
            runLoopUntil([] { return false; }, nullptr, nullptr, 2000);
            typist.stop();
        }
        const double rssAfterNewChat = rssMb();
        const double heapAfterNewChat = heapInUse();
        runLoopUntil([] { return false; }, nullptr, nullptr, 3000);
        const double rssLater = rssMb();
        // The user leaves the app (the window hidden, as the hot key does): the freed memory goes back now, on a
        // pool thread; the 1 ms timer shows how long the GUI thread waited for it meanwhile.
        Result leaving;
        double rssLeftSooner = 0;
        {
            Watchdog watchdog(leaving);
            watchdog.start();
            window->hide();
            runLoopUntil([] { return false; }, nullptr, nullptr, 3000);
            rssLeftSooner = rssMb();
            runLoopUntil([] { return false; }, nullptr, nullptr, 2000);
        }
        const double rssLeft = rssMb();
        std::printf("chat_window: answer 1: GUI CPU %.2f s, longest stall %.1f ms; answers 2-%d: GUI CPU at most %.2f s "
                    "(%.2fx), longest stall %.1f ms; longest send %.1f ms (targets: no stall over %.0f ms, CPU flat, "
                    "send under %.0f ms)\n",
                    firstCpu / 1000, firstStall, answers, worstLaterCpu / 1000, worstLaterCpu / std::max(firstCpu, 1.0),
                    worstLaterStall, worstSend, frameBudgetMs, frameBudgetMs);
        std::printf("chat_window: passes over %.0f ms while the answers streamed: %d in %d answers, %d of them with as much of "
                    "the GUI thread's own CPU (the others waited, were preempted or were not run)\n",
                    frameBudgetMs, passesOver, answersOver, passesOwn);
        std::printf("chat_window: RSS idle %.1f MB, after ten answers %.1f MB, after New Chat %.1f MB; New Chat took %.1f ms, "
                    "longest stall in the 2 s after it %.1f ms (New Chat included), at most %.1f ms of CPU between ticks, "
                    "keys typed meanwhile drawn within %.0f ms; slowest key typed during the answers %.0f ms\n",
                    rssIdle, rssAfterTen, rssAfterNewChat, newChat.sendMs, newChat.longestStallMs, newChat.longestBusyCpuMs,
                    newChat.keyMs.isEmpty() ? 0.0 : percentile(newChat.keyMs, 1.0), worstKeyMs);
        if (qEnvironmentVariableIsSet("KIVO_BENCH_SMAPS")) {
            QFile smaps(QStringLiteral("/proc/self/smaps"));
            smaps.open(QIODevice::ReadOnly);
            QByteArray name;
            QByteArray range;
            QMap<QByteArray, double> rss;
            // KIVO_BENCH_SMAPS=2 lists each anonymous mapping with 1 MB or more resident as well: the C library's
            // arenas are 64 MB reservations, thread stacks 8 MB, JavaScriptCore's heaps of other sizes.
            const bool eachAnonymous = qEnvironmentVariableIntValue("KIVO_BENCH_SMAPS") >= 2;
            for (const QByteArray &line : smaps.readAll().split('\n')) {
                const QList<QByteArray> parts = line.simplified().split(' ');
                if (parts.size() >= 5 && parts[0].contains('-') && !line.startsWith("VmFlags")) {
                    name = parts.size() >= 6 ? parts[5] : QByteArray("[anon]");
                    range = parts[0];
                } else if (line.startsWith("Rss:")) {
                    const double mb = parts.value(1).toDouble() / 1024;
                    rss[name] += mb;
                    if (eachAnonymous && name == "[anon]" && mb >= 1) {
                        const QList<QByteArray> ends = range.split('-');
                        const double size = (ends.value(1).toULongLong(nullptr, 16) - ends.value(0).toULongLong(nullptr, 16)) / 1048576.0;
                        std::printf("  anonymous mapping of %6.1f MB: %5.1f MB resident\n", size, mb);
                    }
                }
            }
            for (auto it = rss.cbegin(); it != rss.cend(); ++it)
                if (it.value() > 1)
                    std::printf("  rss %6.1f MB %s\n", it.value(), it.key().constData());
        }
        std::printf("chat_window: heap in use idle %.1f MB, after ten answers %.1f MB, after New Chat %.1f MB; RSS 5 s after "
                    "New Chat %.1f MB; the window then hidden: RSS %.1f MB 3 s later, longest stall meanwhile %.1f ms\n",
                    heapIdle / 1e6, heapAfterTen / 1e6, heapAfterNewChat / 1e6, rssLater, rssLeftSooner, leaving.longestStallMs);
        std::printf("chat_window: after %d answers and New Chat, the window inactive for 5 s: RSS %.1f MB, %.2fx the idle "
                    "window's %.1f MB (target: within 1.3x); %s\n",
                    round * answers, rssLeft, rssLeft / rssIdle, rssIdle, qPrintable(memoryDetail()));
        if (qEnvironmentVariableIsSet("KIVO_BENCH_MALLOC_INFO")) {
            // The C library's own account of each arena, then its trim called once more from here: what that
            // gives back was not given back by the app's own trim.
            const QByteArray path = qEnvironmentVariable("KIVO_BENCH_MALLOC_INFO").toLocal8Bit() + '.' + QByteArray::number(round);
            if (FILE *file = std::fopen(path.constData(), "w")) {
                malloc_info(0, file);
                std::fclose(file);
            }
            malloc_trim(0);
            std::printf("  the C library's trim called once more: RSS %.1f MB; %s\n", rssMb(), qPrintable(memoryDetail()));
        }
        std::fflush(stdout);
    }

    QMetaObject::invokeMethod(&anchor, [&] { delete provider; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return allComplete ? 0 : 1;
}
