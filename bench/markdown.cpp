// Markdown rendering and highlighting speed. Run through scripts/bench.sh, offscreen and, for the rendering, under X11.
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "engine/PersonaManager.h"
#include "engine/UserDefaults.h"
#include "platform/MemoryTrim.h"
#include "ui/highlight/HighlightJsEngine.h"
#include "ui/highlight/HighlightMarkup.h"
#include "ui/highlight/HighlightTheme.h"
#include "ui/highlight/HighlighterManager.h"
#include "ui/message/MessageView.h"
#include "ui/message/markdown/MarkdownParser.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/markdown/ResidentLayouts.h"

#include "BenchAnswers.h"
#include "BenchTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtMath>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

QString codeSample(int i)
{
    return QStringLiteral("```python\ndef handler_%1(request, retries=3):\n    for attempt in range(retries):\n"
                          "        response = request.send(timeout=%1)\n        if response.ok:\n"
                          "            return response.json()\n    raise RuntimeError(\"failed after %d tries\" %% retries)\n```\n\n")
        .arg(i);
}

QString tableSample(int i)
{
    QString t = QStringLiteral("| Name | Value %1 | Notes |\n|:-----|------:|:-----:|\n").arg(i);
    for (int r = 0; r < 6; ++r)
        t += QStringLiteral("| row %1 | %2.5 | `ok` and *fine* |\n").arg(r).arg(r * i);
    return t + u'\n';
}

// About `kilobytes` KB: headings, nested lists, 20 code blocks, 10 tables and quotes.
QString answerOf(int kilobytes)
{
    QString text;
    for (int section = 0; text.toUtf8().size() < kilobytes * 1024; ++section) {
        text += QStringLiteral("## Section %1\n\nThis paragraph explains **part %1** of the answer with *emphasis*, "
                               "`inline code` and a [link](https://example.com/%1). It runs on for a while so that the "
                               "lines wrap inside the message bubble like real prose does.\n\n").arg(section);
        text += QStringLiteral("1. First step\n2. Second step\n   - detail one\n   - detail two\n     - finer point\n"
                               "3. Third step\n\n> A quoted remark about section %1,\n> spanning two lines.\n\n").arg(section);
        if (section < 20)
            text += codeSample(section);
        if (section < 10)
            text += tableSample(section);
    }
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}


// Runs work, then waits for done(), recording the longest gap between event-loop turns and the
// most CPU time the GUI thread spent in one such gap. With a view, done() is also asked in the turn after
// the view says it has drawn its text, so that a render is timed to when it ends, not to the next poll.
struct Watch {
    double totalMs = 0;
    double longestStallMs = 0;
    double mostCpuMs = 0;
    double cpuMs = 0; // all the GUI thread's CPU time meanwhile (watch() only)
};

void tick(Watch &result, QElapsedTimer &sinceTick, double &cpuAtTick)
{
    result.longestStallMs = std::max(result.longestStallMs, elapsedMs(sinceTick));
    const double cpu = threadCpuMs();
    result.mostCpuMs = std::max(result.mostCpuMs, cpu - cpuAtTick);
    cpuAtTick = cpu;
    sinceTick.restart();
}

Watch watch(const std::function<void()> &work, const std::function<bool()> &done, const MarkdownView *view = nullptr)
{
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    Watch result;
    total.start();
    sinceTick.start();
    double cpuAtTick = threadCpuMs();
    const double cpuAtStart = cpuAtTick;
    work();
    tick(result, sinceTick, cpuAtTick);
    // The loop sleeps between turns (a 1 ms timer asks whether the text is drawn), so the CPU time counted
    // is the view's work, not the benchmark's waiting for a parse.
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    const auto check = [&] {
        tick(result, sinceTick, cpuAtTick);
        if (done() || total.elapsed() >= 60000)
            loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    if (view)
        QObject::connect(view, &MarkdownView::rendered, &loop, check, Qt::QueuedConnection);
    if (!done()) {
        poll.start();
        loop.exec();
    }
    result.cpuMs = threadCpuMs() - cpuAtStart;
    result.totalMs = elapsedMs(total);
    return result;
}

// Shows the window and waits until it is on screen and drawn. Under X11 the window is exposed, and drawn, some
// turns of the loop after show(), which would otherwise fall inside the time measured (the floor's repaint
// before the exposure draws nothing).
void showDrawn(QWidget &host)
{
    host.show();
    runUntil([&host] { return host.windowHandle() && host.windowHandle()->isExposed(); }, 5000);
    runFor(20); // what the window manager sends after mapping the window (activation, a second exposure)
}

// Once the view shows its current text: placed at its laid-out height and painted into the window, as a
// user sees it.
bool drawn(QWidget &host, MarkdownView &view)
{
    if (!view.isUpToDate())
        return false;
    const int height = view.heightForWidth(host.width());
    if (view.geometry() != QRect(0, 0, host.width(), height))
        view.setGeometry(0, 0, host.width(), height);
    host.repaint();
    return true;
}

// Streams the text in pieces of `piece` characters, one piece every 20 ms of event-loop time, then
// waits until the whole text is drawn.
Watch watchStreaming(MarkdownView *view, const QString &text, int piece)
{
    QElapsedTimer total;
    total.start();
    Watch result;
    for (qsizetype end = std::min<qsizetype>(piece, text.size());; end = std::min<qsizetype>(end + piece, text.size())) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        double cpuAtTick = threadCpuMs();
        view->setContent(text.left(end));
        tick(result, sinceTick, cpuAtTick);
        QElapsedTimer pace;
        pace.start();
        while (pace.elapsed() < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            tick(result, sinceTick, cpuAtTick);
        }
        if (end == text.size())
            break;
    }
    const Watch rest = watch([] {}, [view] { return view->isUpToDate(); });
    result.longestStallMs = std::max(result.longestStallMs, rest.longestStallMs);
    result.mostCpuMs = std::max(result.mostCpuMs, rest.mostCpuMs);
    result.totalMs = elapsedMs(total);
    return result;
}

// The floor of a first render: Qt's own Markdown import into a QTextDocument, laid out at the same width
// and drawn into a window, all of it on the GUI thread.
class DocumentFloor : public QWidget {
public:
    explicit DocumentFloor(QWidget *parent)
        : QWidget(parent)
    {
    }
    // A new document: one that was drawn before has a layout, which the import would update at every step.
    void setMarkdown(const QString &text)
    {
        m_document = std::make_unique<QTextDocument>();
        m_document->setMarkdown(text);
        m_document->setTextWidth(parentWidget()->width());
        setGeometry(0, 0, parentWidget()->width(), qCeil(m_document->size().height()));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_document)
            return;
        QPainter painter(this);
        m_document->drawContents(&painter, event->rect());
    }

private:
    std::unique_ptr<QTextDocument> m_document;
};

void benchRendering(int kilobytes)
{
    const QString answer = answerOf(kilobytes);
    std::printf("answer: %lld bytes\n", static_cast<long long>(answer.toUtf8().size()));

    std::vector<double> parse;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const MarkdownDocument doc = MarkdownParser::parse(answer);
        parse.push_back(elapsedMs(t));
    }
    std::printf("parse alone:                     %7.2f ms\n", median(parse));

    if (qEnvironmentVariableIsSet("KIVO_BENCH_PROFILE_APPEND")) {
        // One view, then only appends, for a profiler.
        QWidget host;
        host.resize(600, 800);
        auto *view = new MarkdownView(MessageRole::Assistant, &host);
        host.show();
        QString content = answer;
        watch([&] { view->setContent(content); }, [&] { return drawn(host, *view); });
        for (int i = 0; i < 60; ++i) {
            content += QStringLiteral(" more");
            watch([&] { view->setContent(content); }, [&] { return drawn(host, *view); });
        }
        return;
    }
    std::vector<double> first, firstCpu, floor, floorCpu, ratios, again, againCpu, few, fewCpu, fewMostCpu;
    for (int i = 0; i < 10; ++i) {
        {
            // The floor, in turn with the view, so that both see the same machine.
            QWidget host;
            host.resize(600, 800);
            auto *document = new DocumentFloor(&host);
            showDrawn(host);
            const QString content = answer + QStringLiteral("\n\nRun %1").arg(i);
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            document->setMarkdown(content);
            host.repaint();
            floor.push_back(elapsedMs(t));
            floorCpu.push_back(threadCpuMs() - cpu);
        }
        QWidget host;
        host.resize(600, 800);
        auto *view = new MarkdownView(MessageRole::Assistant, &host);
        // The window is up and drawn before the answer comes, as the floor's is: a fresh window's first paint
        // (its backing store mapped and filled) is no part of rendering an answer.
        showDrawn(host);
        const QString content = answer + QStringLiteral("\n\nRun %1").arg(i); // never a guard cache hit
        const Watch rendered = watch([&] { view->setContent(content); view->setGeometry(0, 0, 600, view->heightForWidth(600)); },
                                     [&] { return drawn(host, *view); }, view);
        first.push_back(rendered.totalMs);
        firstCpu.push_back(rendered.cpuMs);
        ratios.push_back(first.back() / floor.back());
        const QString longer = content + QStringLiteral(" and one hundred more bytes of streamed text arrive at the end of the "
                                                        "answer, like a stream does...");
        const Watch hundred = watch([&] { view->setContent(longer); }, [&] { return drawn(host, *view); }, view);
        again.push_back(hundred.totalMs);
        againCpu.push_back(hundred.cpuMs);
        // A few characters, as one write of a stream brings them.
        const Watch w = watch([&] { view->setContent(longer + QStringLiteral(" more")); }, [&] { return drawn(host, *view); }, view);
        few.push_back(w.totalMs);
        fewCpu.push_back(w.cpuMs);
        fewMostCpu.push_back(w.mostCpuMs);
    }
    std::printf("first render of the answer, until drawn: %7.2f ms (GUI CPU %.2f ms); QTextDocument import, layout and "
                "draw of the same text: %7.2f ms (GUI CPU %.2f ms); ratio %.2f (median of %zu pairs, target under 1.25)\n",
                median(first), median(firstCpu), median(floor), median(floorCpu), median(ratios), ratios.size());
    std::printf("re-render after appending 100 B, until drawn: %7.2f ms (GUI CPU %.2f ms)\n", median(again), median(againCpu));
    std::printf("re-render after appending 5 B, until drawn: %7.2f ms (GUI CPU %.2f ms, at most %.2f ms in one turn)\n",
                median(few), median(fewCpu), median(fewMostCpu));
}

// Where a code-heavy answer's memory goes: its text, its parse, and the view that draws it, with every
// segment built and with all but a few having given their layouts up.
void benchMemory()
{
    const double start = heapInUse();
    const QString answer = BenchAnswers::code(1);
    const double text = heapInUse() - start;
    double parse = 0;
    {
        const double before = heapInUse();
        const MarkdownDocument doc = MarkdownParser::parse(answer);
        parse = heapInUse() - before;
    }
    {
        // Once first, so that what the first view starts for good (the highlighter, font caches) does not count.
        QWidget host;
        host.resize(600, 800);
        auto *view = new MarkdownView(MessageRole::Assistant, &host);
        host.show();
        watch([&] { view->setContent(answer); view->setGeometry(0, 0, 600, view->heightForWidth(600)); },
              [&] { return drawn(host, *view); });
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QWidget host;
    host.resize(600, 800);
    const double beforeView = heapInUse();
    auto *view = new MarkdownView(MessageRole::Assistant, &host);
    host.show();
    ResidentLayouts::shared().setCapacity(100000);
    watch([&] { view->setContent(answer); view->setGeometry(0, 0, 600, view->heightForWidth(600)); },
          [&] { return drawn(host, *view); });
    QCoreApplication::processEvents();
    const double built = heapInUse() - beforeView;
    ResidentLayouts::shared().setCapacity(ResidentLayouts::defaultCapacity);
    QCoreApplication::processEvents();
    const double resident = heapInUse() - beforeView;
    ResidentLayouts::shared().setCapacity(1);
    QCoreApplication::processEvents();
    const double released = heapInUse() - beforeView;
    ResidentLayouts::shared().setCapacity(ResidentLayouts::defaultCapacity);
    std::printf("memory of a code-heavy answer (%lld characters, %lld code blocks): text %.2f MB, its parse %.2f MB; "
                "the view with every segment built %.1f MB (%.0fx the text), with %d segments built %.1f MB (%.0fx)\n",
                static_cast<long long>(answer.size()), static_cast<long long>(answer.count(QStringLiteral("```")) / 2),
                text / 1e6, parse / 1e6, built / 1e6, built / text, ResidentLayouts::defaultCapacity, resident / 1e6,
                resident / text);
    std::printf("  with every segment's layout given up: %.2f MB (%.1fx the text; %d of the segments with a widget)\n",
                released / 1e6, released / text, view->builtSegmentCount());
    // What of it the view itself holds, and what stays in the process's caches (highlighted code, fonts).
    delete view;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(200);
    }
    std::printf("  the view deleted: %.2f MB less, %.2f MB left in caches\n", (released - (heapInUse() - beforeView)) / 1e6,
                (heapInUse() - beforeView) / 1e6);
}

void benchHighlighting()
{
    HighlightJsEngine engine;
    const auto theme = HighlightTheme::named(QStringLiteral("atom-one-dark"));
    const QFont font = HighlighterManager::codeFont();
    QString code;
    for (int i = 0; code.size() < 1500; ++i)
        code += QStringLiteral("def step_%1(values):\n    total = sum(v * %1 for v in values if v > 0)\n    return total\n").arg(i);
    code.truncate(1500);
    for (const QString &language : {QStringLiteral("python"), QString()}) {
        std::vector<double> runs;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer t;
            t.start();
            const auto markup = HighlightMarkup::fromHtml(engine.highlightHtml(code, language).value_or(QString()));
            const HighlightedCode result = theme->apply(markup.value_or(HighlightMarkup{}), font);
            runs.push_back(elapsedMs(t));
        }
        std::printf("highlight 1500 chars (%s): %7.2f ms\n", language.isEmpty() ? "auto  " : "python", median(runs));
    }
}

void printHostile(const QString &name, const Watch &w, const MarkdownView &view)
{
    std::printf("  %-34s %8.1f ms %7.1f ms %7.1f ms  %s\n", qPrintable(name), w.totalMs, w.longestStallMs, w.mostCpuMs,
                view.fallbackReason() ? "plain text, \"Large Markdown\"" : "Markdown");
}

bool selected(const QString &name)
{
    const QString only = qEnvironmentVariable("KIVO_BENCH_ONLY");
    return only.isEmpty() || only == u"hostile" || name.contains(only);
}

void benchHostile()
{
    auto rep = [](const char *s, int n) { return QString::fromLatin1(s).repeated(n); };
    QString deepList;
    for (int i = 0; i < 3000; ++i)
        deepList += QString(i % 8 * 2, u' ') + QStringLiteral("- item\n");
    const QList<QPair<QString, QString>> answers = {
        {QStringLiteral("nested quotes + emphasis"), rep(">", 20000) + rep("*a", 30000)},
        {QStringLiteral("quote lines + emphasis"), rep("> ", 50000) + u'\n' + rep("*a_", 20000)},
        {QStringLiteral("image brackets"), rep("![", 60000) + rep("]", 10)},
        {QStringLiteral("open brackets"), rep("[", 60000) + rep("a]", 10)},
        {QStringLiteral("emphasis runs"), rep("*_", 60000)},
        {QStringLiteral("table, 60,000 columns"), u'|' + rep("a|", 60000) + QStringLiteral("\n|") + rep("-|", 60000) + u'\n'},
        {QStringLiteral("table, 40,000 columns"), u'|' + rep("a|", 40000) + QStringLiteral("\n|") + rep("-|", 40000) + u'\n' + rep("|b", 5000)},
        {QStringLiteral("lists, 3000 items"), deepList},
        {QStringLiteral("300 KB of text"), rep("word ", 60000)},
    };
    std::printf("hostile answers (time until shown, longest GUI stall, most GUI CPU in one stall, result):\n");
    for (const auto &[name, text] : answers) {
        if (!selected(name))
            continue;
        QWidget host;
        host.resize(600, 800);
        auto *view = new MarkdownView(MessageRole::Assistant, &host);
        host.show();
        const Watch w = watch([&] { view->setContent(text); }, [&] { return view->isUpToDate(); });
        printHostile(name, w, *view);
    }
}

// Table shapes where a few bytes make thousands of cells, or where the rows hide behind line
// breaks that only the parser sees; each rendered at once and streamed in.
void benchTables()
{
    auto rep = [](const char *s, int n) { return QString::fromLatin1(s).repeated(n); };
    auto header = [&](int columns) { return u'|' + rep("h|", columns) + QStringLiteral("\n|") + rep("-|", columns) + u'\n'; };
    auto table = [&](int columns, int rows, const char *row) { return header(columns) + rep(row, rows); };
    QString sixTables;
    for (int i = 0; i < 6; ++i)
        sixTables += table(64, 190, "|x|\n") + u'\n';
    QString fullRows = header(10);
    for (int r = 0; r < 55; ++r)
        fullRows += u'|' + QStringLiteral(" cell %1 |").arg(r).repeated(10) + u'\n';
    QString inList = QStringLiteral("- item\n\n");
    for (const QString &line : table(64, 190, "|x|\n").split(u'\n'))
        inList += QStringLiteral("  ") + line + u'\n';
    QString quoted;
    for (const QString &line : table(64, 190, "|x|\n").split(u'\n'))
        quoted += QStringLiteral("> ") + line + u'\n';
    QString mixedBreaks = header(64);
    for (int r = 0; mixedBreaks.size() < 60 * 1024; ++r)
        mixedBreaks += QStringList{QStringLiteral("|x\r"), QStringLiteral("|x\v\r"), QStringLiteral("\f|\r"), QStringLiteral("|x\r\v"),
                                   QStringLiteral("\v|y\r\f")}.at(r % 5);
    QString twoColumns = header(2);
    while (twoColumns.size() < 250 * 1024)
        twoColumns += QStringLiteral("| 12 | 34 |\n");
    const QList<QPair<QString, QString>> answers = {
        {QStringLiteral("64 columns x 190 rows of 1 char"), table(64, 190, "|x|\n")},
        {QStringLiteral("six such tables"), sixTables},
        {QStringLiteral("rows split by CR"), table(64, 2000, "|x\r")},
        {QStringLiteral("rows split by CR + VT"), table(64, 2000, "|x\r\v")},
        {QStringLiteral("rows split by VT + CR, 60 KB"), table(64, 20000, "\v|\r")},
        {QStringLiteral("rows split by CR + VT, 60 KB"), table(64, 15000, "|x\r\v")},
        {QStringLiteral("rows split by CR + FF"), table(64, 2000, "|x\r\f")},
        {QStringLiteral("rows split by lone CR, 60 KB"), table(64, 30000, "|\r")},
        {QStringLiteral("rows split by CR, VT and FF mixed, 60 KB"), mixedBreaks},
        {QStringLiteral("VT inside rows"), table(64, 150, "|x\v|y\v|z|\n")},
        {QStringLiteral("1000 columns x 20 rows"), table(1000, 20, "|x|\n")},
        {QStringLiteral("table in a list item"), inList},
        {QStringLiteral("table in a quote"), quoted},
        {QStringLiteral("250 KB of two-column rows"), twoColumns},
        {QStringLiteral("10 x 55 full cells (about the most drawn)"), fullRows},
        {QStringLiteral("64 x 7 (wide, drawn)"), table(64, 7, "|x|\n")},
    };
    std::printf("tables (time until shown, longest GUI stall, most GUI CPU in one stall, result):\n");
    for (const auto &[name, text] : answers) {
        if (!selected(name))
            continue;
        for (const bool streamed : {false, true}) {
            QWidget host;
            host.resize(600, 800);
            auto *view = new MarkdownView(MessageRole::Assistant, &host);
            view->setGeometry(0, 0, 600, 800);
            host.show();
            const Watch w = streamed ? watchStreaming(view, text, std::max<int>(64, int(text.size() / 40)))
                                     : watch([&] { view->setContent(text); }, [&] { return view->isUpToDate(); });
            printHostile(name + (streamed ? QStringLiteral(", streamed") : QString()), w, *view);
        }
    }
}

// The table shapes whose rows hide behind carriage returns, vertical tabs and form feeds, streamed into a
// message row as a chat answer is: the row asks the guard at every write and shows the text plain.
void benchRowTables()
{
    auto rep = [](const char *s, int n) { return QString::fromLatin1(s).repeated(n); };
    auto table = [&](int rows, const char *row) {
        return u'|' + rep("h|", 64) + QStringLiteral("\n|") + rep("-|", 64) + u'\n' + rep(row, rows);
    };
    QString mixed = table(0, "");
    for (int r = 0; mixed.size() < 60 * 1024; ++r)
        mixed += QStringList{QStringLiteral("|x\r"), QStringLiteral("|x\v\r"), QStringLiteral("\f|\r"), QStringLiteral("|x\r\v"),
                             QStringLiteral("\v|y\r\f")}.at(r % 5);
    const QList<QPair<QString, QString>> answers = {
        {QStringLiteral("rows split by CR + VT, 60 KB"), table(15000, "|x\r\v")},
        {QStringLiteral("rows split by VT + CR, 60 KB"), table(20000, "\v|\r")},
        {QStringLiteral("rows split by CR + FF, 60 KB"), table(15000, "|x\r\f")},
        {QStringLiteral("rows split by lone CR, 60 KB"), table(30000, "|\r")},
        {QStringLiteral("rows split by CR, VT and FF mixed, 60 KB"), mixed},
    };
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Kivo.conf")));
    AppState appState(defaults);
    PersonaManager personas(defaults);
    ChatViewModel &chat = *appState.chatAppState()->chatViewModel();
    constexpr int piece = 512;
    constexpr int paceMs = 50;
    std::printf("tables streamed into a message row, %d characters every %d ms (time until all shown, longest GUI stall, "
                "most GUI CPU in one stall):\n", piece, paceMs);
    for (const auto &[name, text] : answers) {
        if (!selected(name))
            continue;
        QWidget host;
        host.resize(600, 800);
        Message message;
        message.id = QUuid::createUuid();
        message.role = MessageRole::Assistant;
        auto *row = new MessageView(chat, nullptr, personas, message, &host);
        row->setGeometry(0, 0, 600, 800);
        host.show();
        QElapsedTimer total;
        total.start();
        Watch result;
        for (qsizetype end = piece;; end = std::min<qsizetype>(end + piece, text.size())) {
            QElapsedTimer sinceTick;
            sinceTick.start();
            double cpuAtTick = threadCpuMs();
            message.content = text.left(end);
            row->setMessage(message);
            tick(result, sinceTick, cpuAtTick);
            QElapsedTimer pace;
            pace.start();
            while (pace.elapsed() < paceMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                tick(result, sinceTick, cpuAtTick);
            }
            if (end == text.size())
                break;
        }
        std::printf("  %-40s %8.1f ms %7.1f ms %7.1f ms  %s\n", qPrintable(name), elapsedMs(total), result.longestStallMs,
                    result.mostCpuMs, row->markdownFallbackReason() ? "plain text, \"Large Markdown\"" : "Markdown");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    MemoryTrim::setUpAllocator(); // as the app's main() does
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("KIVO_BENCH_ONLY") || qEnvironmentVariable("KIVO_BENCH_ONLY") == u"rendering") {
        // KIVO_BENCH_SIZES="50,250" picks the sizes, in KB.
        const QStringList sizes = qEnvironmentVariable("KIVO_BENCH_SIZES", QStringLiteral("10,50,250")).split(u',');
        for (const QString &size : sizes)
            benchRendering(size.toInt());
        benchMemory();
        if (!qEnvironmentVariableIsEmpty("KIVO_BENCH_ONLY"))
            return 0;
        benchHighlighting();
    } else if (qEnvironmentVariable("KIVO_BENCH_ONLY") == u"highlight") {
        benchHighlighting();
        return 0;
    }
    benchHostile();
    benchTables();
    benchRowTables();
    std::fflush(stdout);
    std::_Exit(0); // runaway parses of hostile text may still be busy on their threads
}
