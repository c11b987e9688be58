// Find in a long conversation: 1000 messages of about 2 KB, every row built, in a window 420 × 700.
// Measures on the GUI thread, each time until the window is repainted: the first keystroke of a query
// (every row turns to plain monospaced text), the search that runs after the pause in typing (marks
// drawn), a step to the next match (and the scroll that follows it), and clearing the query (rendered
// Markdown comes back). Also the longest stall of the event loop around each step, and a keystroke
// typed before the rows were laid out ahead.
#include "app/AppState.h"
#include "app/ChatAppState.h"
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "engine/SearchService.h"
#include "engine/UserDefaults.h"
#include "ui/message/MarkdownView.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageListScrollProxy.h"
#include "ui/message/MessageView.h"
#include "ui/message/SearchBar.h"
#include "ui/message/SearchHighlights.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int messageCount = 1000;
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
    QString text = QStringLiteral("## Note %1\n\n").arg(n);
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

struct Samples {
    QList<double> ms;
    void add(double value) { ms.append(value); }
    double median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted.at(sorted.size() / 2);
    }
    double max() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
};

// Watches the event loop with a 1 ms timer and keeps the longest gap.
struct StallWatch {
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    double longestMs = 0;

    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, (now - last) / 1e6);
            last = now;
        });
    }
    void start()
    {
        longestMs = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return longestMs;
    }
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
    QScrollArea *area = new QScrollArea(&window);
    QHash<QUuid, MessageView *> rows;

    Bench()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addWidget(area, 1);
        chat.setMessages(conversation());
        auto *list = new QWidget;
        auto *rowsLayout = new QVBoxLayout(list);
        rowsLayout->setSpacing(8);
        rowsLayout->setContentsMargins(8, 8, 8, 8);
        for (const Message &message : chat.messages()) {
            auto *row = new MessageView(chat, &search, personas, message, list);
            rows.insert(message.id, row);
            rowsLayout->addWidget(row);
        }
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

    // Delivers what the action posted and paints the window, as the event loop would next.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        window.repaint();
        QCoreApplication::processEvents();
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

    bool waitForPreparation()
    {
        return QTest::qWaitFor([this] { return !SearchHighlights::of(search).hasPendingPreparation(); }, 60000);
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
    std::printf("find in chat: %d messages of %d bytes, window 420 x 700 (shown and rendered in %.0f ms)\n",
                messageCount, messageBytes, built.nsecsElapsed() / 1e6);

    QLineEdit *field = bench.bar->field();
    // A keystroke right after opening, before the rows were laid out ahead.
    bench.appState.showSearch();
    const double cold = bench.time([&] { QTest::keyClick(field, 'e'); });
    QTest::keyClick(field, Qt::Key_Escape);
    if (!bench.waitForPreparation())
        return 1;
    bench.settle();

    Samples keystroke, search, clear, step, stepStall;
    for (int i = 0; i < 15; ++i) {
        keystroke.add(bench.time([&] { QTest::keyClick(field, 't'); }));
        search.add(bench.time([&] {
            if (bench.search.hasPendingSearch())
                bench.search.performSearch(); // what the pause in typing runs
        }));
        clear.add(bench.time([&] { QTest::keyClick(field, Qt::Key_Escape); }));
    }
    QTest::keyClicks(field, QStringLiteral("the"));
    if (!QTest::qWaitFor([&] { return !bench.search.hasPendingSearch(); }, 10000))
        return 1;
    bench.settle();
    const int total = bench.search.totalMatchCount();
    StallWatch watch;
    for (int i = 0; i < 40; ++i) {
        watch.start();
        // Every fifth step jumps far down the conversation.
        const int jumps = i % 5 == 4 ? total / 7 : 1;
        for (int j = 1; j < jumps; ++j)
            bench.search.nextMatch();
        step.add(bench.time([&] { QTest::keyClick(field, Qt::Key_Return); }));
        QTest::qWait(SearchService::scrollDelayMilliseconds + 30); // the scroll follows 50 ms later
        stepStall.add(watch.stop());
    }

    std::printf("  matches of \"the\": %d; scroll position after the steps: %d of %d\n", total,
                bench.area->verticalScrollBar()->value(), bench.area->verticalScrollBar()->maximum());
    std::printf("  %-58s %6.2f ms\n", "keystroke before the rows were laid out ahead", cold);
    report("keystroke: every row turns to plain text", keystroke);
    report("search after the pause: marks drawn", search);
    report("Escape: rendered Markdown back", clear);
    report("Return: step to the next match", step);
    report("longest event-loop stall around a step and its scroll", stepStall);
    const bool ok = keystroke.median() < 16 && step.median() < 16;
    std::printf("  target: a keystroke and a step under 16 ms: %s\n", ok ? "met" : "NOT met");
    return 0;
}
