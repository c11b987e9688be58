// Find in a long conversation: 5000 messages of about 2 KB in the chat's message list (KIVO_BENCH_MESSAGES
// sets another number), every row built, in a window 420 × 700.
// Measures on the GUI thread, each time until what changed is painted, in wall time and in the GUI thread's
// CPU time: the first keystroke of a query (every row turns to plain monospaced text), a step to the next
// match (and the scroll that follows it), and clearing the query (rendered Markdown comes back). Also the
// longest stall of the event loop around each of them: while the rows off screen follow, while the search
// after the pause in typing runs and its marks are drawn, and after it; and the find bar's opening, a
// keystroke typed before the rows were laid out ahead, and the passes that lay them out. Each line counts its
// passes over 16 ms: all, and those with 16 ms or more of the GUI thread's own CPU (KIVO_BENCH_PASSES=MS prints
// each of them with what the thread handled in it).
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/WindowManager.h"
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "engine/SearchService.h"
#include "engine/UserDefaults.h"
#include "platform/MemoryTrim.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/search/MessageListScrollProxy.h"
#include "ui/message/MessageView.h"
#include "ui/message/search/SearchBar.h"
#include "ui/message/search/SearchMarks.h"

#include "BenchTools.h"
#include "PassRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <cstdio>
#include <ctime>

namespace {

const int messageCount = qEnvironmentVariableIsSet("KIVO_BENCH_MESSAGES") ? qEnvironmentVariableIntValue("KIVO_BENCH_MESSAGES") : 5000;
constexpr int messageBytes = 2048;

QString messageText(int n)
{
    const QStringList sentences{
        QStringLiteral("The quick brown fox jumps over the lazy dog while the kettle boils. "),
        QStringLiteral("Use `std::vector` when the size changes and **measure** before you optimise. "),
        QStringLiteral("Remember the meeting about the quarterly report on Thursday afternoon. "),
        QStringLiteral("A *gentle* breeze moved across the harbour as the boats came home. "),
        QStringLiteral("Numbers like 42, 1024 and 65536 show up in every programmer's notes. "),
    };
    // Every 50th message holds a rare word, so that stepping through its matches jumps far.
    QString text = QStringLiteral("## Note %1%2\n\n").arg(n).arg(n % 50 == 25 ? QStringLiteral(" checkpoint") : QString());
    int i = n;
    while (text.size() < messageBytes) {
        text += sentences.at(i++ % sentences.size());
        if (i % 7 == 0)
            text += QStringLiteral("\n\n- first point\n- second point\n\n");
    }
    return text.left(messageBytes);
}

QList<Message> conversation()
{
    QList<Message> messages;
    for (int i = 0; i < messageCount; ++i) {
        Message message;
        message.id = QUuid::createUuid();
        message.role = i % 2 ? MessageRole::Assistant : MessageRole::User;
        message.content = messageText(i);
        message.modelName = i % 2 ? QStringLiteral("bench-model") : QString();
        messages.append(message);
    }
    return messages;
}

// Phases of what follows a keystroke, as the benchmark tells them apart.
enum Phase { RowsFollow, Search, AfterSearch, PhaseCount };

// Watches the event loop with a 1 ms timer, as StallWatch does, and puts each gap down to the phase that was
// under way when it ended: the rows off screen following before the pause in typing is over, the search that
// follows the pause (until it is done and one more pass drew its marks), and what is left after it. Each gap
// is kept as wall time and as the GUI thread's own CPU time within it (the machine's load aside), and the
// gaps over 16 ms are counted: all of them, and those in which the GUI thread itself ran for 16 ms or more
// (the others are the machine's: the thread waited, was preempted or was not run). KIVO_BENCH_PASSES=MS
// prints each of them with what the thread handled in it (see PassRecorder).
struct PhaseWatch {
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    double lastCpu = 0;
    std::function<Phase()> phase;
    std::array<double, PhaseCount> longest{};
    std::array<double, PhaseCount> longestCpu{};
    std::array<int, PhaseCount> over{};
    std::array<int, PhaseCount> overOwn{};
    const bool marks = qEnvironmentVariableIsSet("KIVO_BENCH_MARKS");

    PhaseWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const Phase p = phase ? phase() : RowsFollow;
        if (marks && now - last > 12000000) {
            // For matching a profile's samples to the long gaps: KIVO_BENCH_MARKS=1.
            timespec at{};
            clock_gettime(CLOCK_MONOTONIC, &at);
            const long long end = static_cast<long long>(at.tv_sec) * 1000000000LL + at.tv_nsec;
            std::fprintf(stderr, "gap %d %lld %lld %.1f\n", int(p), end - (now - last), end, (now - last) / 1e6);
        }
        const double gap = (now - last) / 1e6;
        longest[p] = std::max(longest[p], gap);
        longestCpu[p] = std::max(longestCpu[p], cpu - lastCpu);
        if (gap > PassRecorder::frameBudgetMs) {
            ++over[p];
            if (cpu - lastCpu >= PassRecorder::frameBudgetMs)
                ++overOwn[p];
        }
        PassRecorder::instance()->tick(gap, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    }
    void start(std::function<Phase()> phaseNow = {})
    {
        phase = std::move(phaseNow);
        longest.fill(0);
        longestCpu.fill(0);
        over.fill(0);
        overOwn.fill(0);
        lastCpu = threadCpuMs();
        clock.start();
        last = 0;
        timer.start();
        PassRecorder::instance()->startPass();
    }
    void stop()
    {
        // The last gap, up to now.
        tick();
        timer.stop();
    }
    struct Result {
        std::array<double, PhaseCount> longest{};
        std::array<double, PhaseCount> longestCpu{};
        std::array<int, PhaseCount> over{};
        std::array<int, PhaseCount> overOwn{};
    };
    Result result() const { return {longest, longestCpu, over, overOwn}; }
};

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Kivo.conf"))};
    AppState appState{defaults};
    PersonaManager personas{defaults};
    ChatViewModel &chat = *appState.chatAppState()->chatViewModel();
    SearchService &search = *appState.searchService();
    QWidget window;
    SearchBar *bar = new SearchBar(appState, &window);
    QScrollArea *area = nullptr;
    QHash<QUuid, MessageView *> rows;
    ChatMessageList *list = nullptr;

    Bench()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        chat.setMessages(conversation());
        list = new ChatMessageList(chat, &search, personas);
        for (MessageView *row : list->rows())
            rows.insert(row->messageId(), row);
        // The chat's own scroll view, as the window shows the conversation: its bar floats over the rows.
        // (A plain QScrollArea draws a bar of the widget style at every pass the list's height changes,
        // and that bar's tall gradient is filled by Qt's painting threads: the passes measured then
        // waited for those threads, which a user of the chat never does.)
        area = new TransparentScrollView(list, &window);
        layout->addWidget(bar);
        layout->addWidget(area, 1);
        auto *proxy = new MessageListScrollProxy(area, [this](const QUuid &id) { return rows.value(id); }, &window);
        proxy->observeSearchMatches();
        window.resize(420, 700);
        // The app's main window, as the chat's window is: the app finds it by its title once it was active
        // (where a match is scrolled to depends on its size). Not found, every search's end and every step
        // looked for it among the application's top-level widgets, which Qt finds by walking all 55,000
        // widgets of the conversation (7-11 ms), a walk the app never makes.
        window.setWindowTitle(WindowManager::mainWindowTitle);
    }

    bool allRendered() const
    {
        return std::all_of(rows.cbegin(), rows.cend(), [](MessageView *row) {
            MarkdownView *markdown = row->content()->markdownView();
            return !markdown || markdown->isUpToDate();
        });
    }

    // Delivers what the action posted: the layouts, then the paint of what changed, as one turn of the
    // event loop would. Work queued for later turns is left to them.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
    }

    // Wall and CPU time of action, until what it changed is painted.
    template<typename Action>
    std::pair<double, double> measure(Action action)
    {
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        action();
        settle();
        return {clock.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
    }

    template<typename Action>
    double time(Action action)
    {
        return measure(action).first;
    }

    bool rowsCaughtUp() { return SearchMarks::of(search).rowRefreshes().isEmpty(); }

    // After a keystroke: waits for the rows off screen to catch up and for the search after the pause in
    // typing to be done, putting each stall down to its phase. False when that did not end.
    bool followKeystroke(PhaseWatch &watch)
    {
        auto passesSinceSearch = std::make_shared<int>(0);
        watch.start([this, passesSinceSearch] {
            if (search.isSearching())
                return Search;
            if (search.hasPendingSearch())
                return RowsFollow;
            // The pass in which the search ended and the one after it, which paints its marks.
            return ++*passesSinceSearch <= 2 ? Search : AfterSearch;
        });
        const bool done = runUntil([this] { return rowsCaughtUp() && !search.hasPendingSearch(); }, 60000);
        settle();
        watch.stop();
        return done;
    }

    // After Escape: waits for the rows off screen to catch up.
    bool followClear(PhaseWatch &watch)
    {
        watch.start();
        const bool done = runUntil([this] { return rowsCaughtUp(); }, 60000);
        settle();
        watch.stop();
        return done;
    }

    bool waitForPreparation()
    {
        return runUntil([this] { return !SearchMarks::of(search).hasPendingPreparation(); }, 60000);
    }
};

// Wall time and the GUI thread's CPU time of a set of runs, and the passes over 16 ms among them: all, and
// those with 16 ms or more of the GUI thread's own CPU.
struct Measure {
    Samples wall;
    Samples cpu;
    int over = 0;
    int overOwn = 0;
    // One pass: the action and its paint.
    void add(double wallMs, double cpuMs)
    {
        wall.add(wallMs);
        cpu.add(cpuMs);
        over += wallMs > PassRecorder::frameBudgetMs;
        overOwn += wallMs > PassRecorder::frameBudgetMs && cpuMs >= PassRecorder::frameBudgetMs;
    }
    // The longest gap of a phase watched, with the gaps over 16 ms in it.
    void add(const PhaseWatch::Result &watched, Phase phase)
    {
        wall.add(watched.longest[phase]);
        cpu.add(watched.longestCpu[phase]);
        over += watched.over[phase];
        overOwn += watched.overOwn[phase];
    }
};

void report(const char *what, const Measure &measure)
{
    std::printf("  %-58s median %6.2f ms   max %6.2f ms   cpu %6.2f / %6.2f ms   over 16 ms %3d, own %3d   (%lld runs)\n",
                what, measure.wall.median(), measure.wall.max(), measure.cpu.median(), measure.cpu.max(), measure.over,
                measure.overOwn, static_cast<long long>(measure.wall.ms.size()));
}

}

int main(int argc, char **argv)
{
    MemoryTrim::setUpAllocator(); // as the app's main() does
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The offscreen platform reports every change of the window's minimum size.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && !message.contains(QStringLiteral("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    PassRecorder app(argc, argv);
    Bench bench;
    QElapsedTimer built;
    built.start();
    bench.window.show();
    if (!QTest::qWaitForWindowExposed(&bench.window))
        return 1;
    bench.window.activateWindow();
    if (!QTest::qWaitForWindowActive(&bench.window) || bench.appState.windowManager()->findMainWindow() != &bench.window
        || bench.appState.windowManager()->mainWindow() != &bench.window) {
        std::printf("find in chat: the window did not become the app's main window\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return bench.allRendered(); }, 120000)) {
        std::printf("find in chat: the conversation did not render\n");
        return 1;
    }
    bench.settle();
    std::printf("find in chat: %d messages of %d bytes, window 420 x 700 (shown and rendered in %.0f ms, %lld widgets)\n",
                messageCount, messageBytes, built.nsecsElapsed() / 1e6,
                static_cast<long long>(bench.list->findChildren<QWidget *>().size()));

    QLineEdit *field = bench.bar->field();
    const auto mark = [](const char *what) {
        PassRecorder::instance()->note(what);
        // For matching a profile's samples to the steps: KIVO_BENCH_MARKS=1.
        if (qEnvironmentVariableIsSet("KIVO_BENCH_MARKS")) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "mark %s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        }
    };
    PhaseWatch watch;
    // The last passes of the rendering (the groups of rows laid out again and the window painted once with
    // all of them in place) are done before the find bar opens, as they are while a user reads: opened in
    // the same pass, it was charged with them. Their longest stall is reported on its own.
    mark("rendered");
    watch.start();
    runFor(500);
    watch.stop();
    mark("settled");
    const PhaseWatch::Result rendered = watch.result();
    bench.settle();
    if (app.arguments().contains(QStringLiteral("--profile-keystroke"))) {
        // Typing and clearing again and again, for a profiler.
        bench.appState.showSearch();
        if (!bench.waitForPreparation())
            return 1;
        for (int i = 0; i < 20; ++i) {
            mark("keystroke");
            bench.time([&] { QTest::keyClick(field, 't'); });
            mark("follow");
            bench.followKeystroke(watch);
            mark("escape");
            bench.time([&] { QTest::keyClick(field, Qt::Key_Escape); });
            mark("follow");
            bench.followClear(watch);
        }
        mark("end");
        return 0;
    }
    // Opening the find bar, then a keystroke right after it, before the rows were laid out ahead; the
    // longest stall while the rows off screen follow and while the search after the pause runs.
    if (qEnvironmentVariableIsSet("KIVO_BENCH_OPEN_AT_END")) {
        bench.area->verticalScrollBar()->setValue(bench.area->verticalScrollBar()->maximum());
        runFor(200);
        bench.settle();
    }
    mark("open");
    const auto opening = bench.measure([&] { bench.appState.showSearch(); });
    // KIVO_BENCH_TYPE_AFTER_MS=N: the first keystroke N ms after opening, while the rows lay their plain
    // text out ahead (nearest the screen first); KIVO_BENCH_OPEN_AT_END=1: opened scrolled to the end.
    const int typeAfterMs = qEnvironmentVariableIntValue("KIVO_BENCH_TYPE_AFTER_MS");
    if (typeAfterMs > 0)
        runFor(typeAfterMs);
    mark("keystroke");
    const auto cold = bench.measure([&] { QTest::keyClick(field, 'e'); });
    mark("follow");
    if (!bench.followKeystroke(watch))
        return 1;
    const PhaseWatch::Result coldFollow = watch.result();
    mark("done");
    const auto printOnce = [](const char *what, double wallMs, double cpuMs) {
        std::printf("  %-58s        %6.2f ms                      cpu %6.2f ms\n", what, wallMs, cpuMs);
    };
    // The longest stall of a phase watched, and its passes over 16 ms: all, and those of the thread's own CPU.
    const auto printWatched = [](const char *what, const PhaseWatch::Result &watched, Phase phase) {
        std::printf("  %-58s        %6.2f ms                      cpu %6.2f ms   over 16 ms %3d, own %3d\n", what,
                    watched.longest[phase], watched.longestCpu[phase], watched.over[phase], watched.overOwn[phase]);
    };
    const auto printCold = [&] {
        printWatched("longest stall after the conversation rendered (not find's)", rendered, RowsFollow);
        printOnce("opening the find bar", opening.first, opening.second);
        if (typeAfterMs > 0)
            std::printf("  (the keystroke %d ms after opening)\n", typeAfterMs);
        printOnce("keystroke before the rows were laid out ahead", cold.first, cold.second);
        printWatched("  longest stall while the rows off screen follow", coldFollow, RowsFollow);
        printWatched("  longest stall until the search after the pause is done", coldFollow, Search);
        printWatched("  longest stall while the rows go on following after it", coldFollow, AfterSearch);
    };
    if (qEnvironmentVariableIsSet("KIVO_BENCH_COLD_ONLY")) {
        printCold();
        return 0;
    }
    QTest::keyClick(field, Qt::Key_Escape);
    bench.followClear(watch);
    // Closed and opened again: the rows lay their plain text out ahead while nothing is typed.
    QTest::keyClick(field, Qt::Key_Escape);
    bench.settle();
    const auto reopening = bench.measure([&] { bench.appState.showSearch(); });
    watch.start();
    if (!bench.waitForPreparation())
        return 1;
    watch.stop();
    const PhaseWatch::Result preparation = watch.result();
    bench.settle();

    // Types a letter, lets the search run, clears: at the end of the conversation, where a chat sits,
    // and at its start, where every row lies below the screen.
    QScrollBar *bar = bench.area->verticalScrollBar();
    std::vector<double> medians;
    int over = 0;    // passes over 16 ms in the runs timed 15 and 30 times
    int overOwn = 0; // those with 16 ms or more of the GUI thread's own CPU
    for (bool atEnd : {true, false}) {
        Measure keystroke, follow, search, after, clear, clearFollow;
        for (int i = 0; i < 15; ++i) {
            bar->setValue(atEnd ? bar->maximum() : 0);
            bench.settle();
            mark(atEnd ? "keystroke, scrolled to the end" : "keystroke, scrolled to the start");
            const auto typed = bench.measure([&] { QTest::keyClick(field, 't'); });
            keystroke.add(typed.first, typed.second);
            if (!bench.followKeystroke(watch))
                return 1;
            const PhaseWatch::Result typedFollow = watch.result();
            follow.add(typedFollow, RowsFollow);
            search.add(typedFollow, Search);
            after.add(typedFollow, AfterSearch);
            mark("Escape");
            const auto cleared = bench.measure([&] { QTest::keyClick(field, Qt::Key_Escape); });
            clear.add(cleared.first, cleared.second);
            if (!bench.followClear(watch))
                return 1;
            clearFollow.add(watch.result(), RowsFollow);
        }
        std::printf("  scrolled to the %s:\n", atEnd ? "end" : "start");
        report("keystroke: the rows on screen turn to plain text", keystroke);
        report("  longest stall while the rows off screen follow", follow);
        report("  longest stall until the search after the pause is done", search);
        report("  longest stall while the rows go on following after it", after);
        report("Escape: rendered Markdown back on screen", clear);
        report("  longest stall while the rows off screen follow", clearFollow);
        for (const Measure *m : {&keystroke, &follow, &search, &after, &clear, &clearFollow}) {
            medians.push_back(m->wall.median());
            over += m->over;
            overOwn += m->overOwn;
        }
    }
    // Steps through the matches of query: Return, then the scroll 50 ms later.
    const auto stepThrough = [&](const QString &query, Measure &steps, Measure &stalls) {
        if (!bench.search.searchQuery().isEmpty())
            QTest::keyClick(field, Qt::Key_Escape);
        bench.appState.showSearch();
        QTest::keyClicks(field, query);
        if (!bench.followKeystroke(watch))
            return 0;
        bench.settle();
        mark("stepping");
        for (int i = 0; i < 30; ++i) {
            watch.start();
            const auto step = bench.measure([&] { QTest::keyClick(field, Qt::Key_Return); });
            steps.add(step.first, step.second);
            runFor(SearchService::scrollDelayMilliseconds + 30);
            watch.stop();
            stalls.add(watch.result(), RowsFollow);
        }
        return bench.search.totalMatchCount();
    };
    Measure step, stepStall, farStep, farStall;
    const int total = stepThrough(QStringLiteral("the"), step, stepStall);
    const int rare = stepThrough(QStringLiteral("checkpoint"), farStep, farStall);
    std::printf("  when the find bar opens:\n");
    printCold();
    printOnce("opening the find bar again", reopening.first, reopening.second);
    printWatched("  longest stall while the rows are laid out ahead", preparation, RowsFollow);
    std::printf("  stepping:\n");
    std::printf("  matches of \"the\": %d, of \"checkpoint\": %d (one in every 50th message)\n", total, rare);
    report("Return: step to the next match (\"the\")", step);
    report("  longest event-loop stall around the step and its scroll", stepStall);
    report("Return: step 50 messages on (\"checkpoint\")", farStep);
    report("  longest event-loop stall around the step and its scroll", farStall);
    for (const Measure *m : {&step, &stepStall, &farStep, &farStall})
        medians.push_back(m->wall.median());
    // The stall around a step is watched from before it: the step's own pass is counted there.
    for (const Measure *m : {&stepStall, &farStall}) {
        over += m->over;
        overOwn += m->overOwn;
    }
    std::printf("  passes over 16 ms in the runs timed again and again: %d, with 16 ms or more of the GUI thread's own CPU: %d\n",
                over, overOwn);
    const bool ok = std::all_of(medians.cbegin(), medians.cend(), [](double ms) { return ms < 16; });
    std::printf("  target: keystrokes, steps and the passes that follow them under 16 ms (medians): %s\n",
                ok ? "met" : "NOT met");
    return 0;
}
