// Find in a long conversation: 5000 messages of about 2 KB in the chat's message list (KIVO_BENCH_MESSAGES
// sets another number), every row built, in a window 420 × 700.
// Measures on the GUI thread, each time until what changed is painted: the first keystroke of a query
// (every row turns to plain monospaced text), a step to the next match (and the scroll that follows it),
// and clearing the query (rendered Markdown comes back). Also the longest stall of the event loop around
// each step, while the rows off screen follow and while the search after the pause in typing runs, and
// the find bar's opening and a keystroke typed before the rows were laid out ahead.
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "engine/SearchService.h"
#include "engine/UserDefaults.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/search/MessageListScrollProxy.h"
#include "ui/message/MessageView.h"
#include "ui/message/search/SearchBar.h"
#include "ui/message/search/SearchMarks.h"

#include "BenchTools.h"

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

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Kivo.conf"))};
    AppState appState{defaults};
    PersonaManager personas{defaults};
    ChatViewModel &chat = *appState.chatAppState()->chatViewModel();
    SearchService &search = *appState.searchService();
    QWidget window;
    SearchBar *bar = new SearchBar(appState, &window);
    QScrollArea *area = new QScrollArea(&window);
    QHash<QUuid, MessageView *> rows;
    ChatMessageList *list = nullptr;

    Bench()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addWidget(area, 1);
        chat.setMessages(conversation());
        list = new ChatMessageList(chat, &search, personas);
        for (MessageView *row : list->rows())
            rows.insert(row->messageId(), row);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(list);
        auto *proxy = new MessageListScrollProxy(area, [this](const QUuid &id) { return rows.value(id); }, &window);
        proxy->observeSearchMatches();
        window.resize(420, 700);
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

    template<typename Action>
    double time(Action action)
    {
        QElapsedTimer clock;
        clock.start();
        action();
        settle();
        return clock.nsecsElapsed() / 1e6;
    }

    // Waits for the rows off screen to catch up; returns the longest stall of the event loop meanwhile.
    double catchUp(StallWatch &watch)
    {
        watch.start();
        const bool done = runUntil([this] { return SearchMarks::of(search).rowRefreshes().isEmpty(); }, 60000);
        const double stall = watch.stop();
        return done ? stall : 1e9;
    }

    bool waitForPreparation()
    {
        return runUntil([this] { return !SearchMarks::of(search).hasPendingPreparation(); }, 60000);
    }
};

void report(const char *what, const Samples &samples)
{
    std::printf("  %-58s median %6.2f ms   max %6.2f ms   (%lld runs)\n", what, samples.median(), samples.max(),
                static_cast<long long>(samples.ms.size()));
}

}

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The offscreen platform reports every change of the window's minimum size.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && !message.contains(QStringLiteral("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    Bench bench;
    QElapsedTimer built;
    built.start();
    bench.window.show();
    if (!QTest::qWaitForWindowExposed(&bench.window))
        return 1;
    if (!QTest::qWaitFor([&] { return bench.allRendered(); }, 120000)) {
        std::printf("find in chat: the conversation did not render\n");
        return 1;
    }
    bench.settle();
    std::printf("find in chat: %d messages of %d bytes, window 420 x 700 (shown and rendered in %.0f ms, %lld widgets)\n",
                messageCount, messageBytes, built.nsecsElapsed() / 1e6,
                static_cast<long long>(bench.list->findChildren<QWidget *>().size()));

    QLineEdit *field = bench.bar->field();
    bool typingOk = false;
    const auto mark = [](const char *what) {
        // For matching a profile's samples to the steps: KIVO_BENCH_MARKS=1.
        if (qEnvironmentVariableIsSet("KIVO_BENCH_MARKS")) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "mark %s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        }
    };
    if (app.arguments().contains(QStringLiteral("--profile-keystroke"))) {
        // Typing and clearing again and again, for a profiler.
        bench.appState.showSearch();
        if (!bench.waitForPreparation())
            return 1;
        StallWatch watch;
        for (int i = 0; i < 20; ++i) {
            mark("keystroke");
            bench.time([&] { QTest::keyClick(field, 't'); });
            mark("follow");
            bench.catchUp(watch);
            mark("escape");
            bench.time([&] { QTest::keyClick(field, Qt::Key_Escape); });
            mark("follow");
            bench.catchUp(watch);
        }
        mark("end");
        return 0;
    }
    // Opening the find bar, then a keystroke right after it, before the rows were laid out ahead; the
    // longest stall while the rows off screen follow.
    StallWatch coldWatch;
    mark("open");
    const double opening = bench.time([&] { bench.appState.showSearch(); });
    mark("keystroke");
    const double cold = bench.time([&] { QTest::keyClick(field, 'e'); });
    mark("catchup");
    const double coldCatchUp = bench.catchUp(coldWatch);
    mark("done");
    if (qEnvironmentVariableIsSet("KIVO_BENCH_COLD_ONLY")) {
        std::printf("  opening %.2f ms, keystroke %.2f ms, longest stall while the rows follow %.2f ms\n", opening, cold,
                    coldCatchUp);
        return 0;
    }
    QTest::keyClick(field, Qt::Key_Escape);
    bench.catchUp(coldWatch);
    // Closed and opened again: the rows lay their plain text out ahead while nothing is typed.
    QTest::keyClick(field, Qt::Key_Escape);
    bench.settle();
    bench.appState.showSearch();
    coldWatch.start();
    if (!bench.waitForPreparation())
        return 1;
    const double preparationStall = coldWatch.stop();
    bench.settle();

    // Types a letter, lets the search run, clears: at the end of the conversation, where a chat sits,
    // and at its start, where every row lies below the screen.
    StallWatch watch;
    QScrollBar *bar = bench.area->verticalScrollBar();
    for (bool atEnd : {true, false}) {
        Samples keystroke, keystrokeCatchUp, search, clear, clearCatchUp;
        for (int i = 0; i < 15; ++i) {
            bar->setValue(atEnd ? bar->maximum() : 0);
            bench.settle();
            keystroke.add(bench.time([&] { QTest::keyClick(field, 't'); }));
            keystrokeCatchUp.add(bench.catchUp(watch));
            // The search after the pause in typing, a slice per pass, and its marks drawn.
            watch.start();
            runUntil([&] { return !bench.search.hasPendingSearch(); }, 60000);
            bench.settle();
            search.add(watch.stop());
            clear.add(bench.time([&] { QTest::keyClick(field, Qt::Key_Escape); }));
            clearCatchUp.add(bench.catchUp(watch));
        }
        std::printf("  scrolled to the %s:\n", atEnd ? "end" : "start");
        report("keystroke: the rows on screen turn to plain text", keystroke);
        report("  longest stall while the rows off screen follow", keystrokeCatchUp);
        report("  longest stall until the search after the pause is done", search);
        report("Escape: rendered Markdown back on screen", clear);
        report("  longest stall while the rows off screen follow", clearCatchUp);
        if (atEnd)
            typingOk = keystroke.median() < 16 && clear.median() < 16;
    }
    Samples step, stepStall;
    // Steps through the matches of query: Return, then the scroll 50 ms later.
    const auto stepThrough = [&](const QString &query, Samples &steps, Samples &stalls) {
        if (!bench.search.searchQuery().isEmpty())
            QTest::keyClick(field, Qt::Key_Escape);
        bench.appState.showSearch();
        QTest::keyClicks(field, query);
        if (!runUntil([&] { return !bench.search.hasPendingSearch(); }, 10000) || bench.catchUp(watch) > 1e8)
            return 0;
        bench.settle();
        for (int i = 0; i < 30; ++i) {
            watch.start();
            steps.add(bench.time([&] { QTest::keyClick(field, Qt::Key_Return); }));
            runFor(SearchService::scrollDelayMilliseconds + 30);
            stalls.add(watch.stop());
        }
        return bench.search.totalMatchCount();
    };
    Samples farStep, farStall;
    const int total = stepThrough(QStringLiteral("the"), step, stepStall);
    const int rare = stepThrough(QStringLiteral("checkpoint"), farStep, farStall);
    std::printf("  stepping:\n");
    std::printf("  matches of \"the\": %d, of \"checkpoint\": %d (one in every 50th message)\n", total, rare);
    std::printf("  %-58s %6.2f ms\n", "opening the find bar", opening);
    std::printf("  %-58s %6.2f ms\n", "keystroke before the rows were laid out ahead", cold);
    std::printf("  %-58s %6.2f ms\n", "  longest stall while the rows off screen follow", coldCatchUp);
    std::printf("  %-58s %6.2f ms\n", "longest stall while the rows are laid out ahead", preparationStall);
    report("Return: step to the next match (\"the\")", step);
    report("  longest event-loop stall around the step and its scroll", stepStall);
    report("Return: step 50 messages on (\"checkpoint\")", farStep);
    report("  longest event-loop stall around the step and its scroll", farStall);
    const bool ok = typingOk && step.median() < 16 && farStep.median() < 16;
    std::printf("  target: a keystroke and a step under 16 ms: %s\n", ok ? "met" : "NOT met");
    return 0;
}
