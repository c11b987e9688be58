// Markdown rendering and highlighting speed. Run through scripts/bench.sh (Release build).
#include "ui/message/highlight/HighlightJsEngine.h"
#include "ui/message/highlight/HighlightMarkup.h"
#include "ui/message/highlight/HighlightTheme.h"
#include "ui/message/markdown/MarkdownParser.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// About 50 KB: headings, nested lists, 20 code blocks, 10 tables and quotes.
QString fiftyKilobyteAnswer()
{
    QString text;
    for (int section = 0; text.toUtf8().size() < 50 * 1024; ++section) {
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

// Runs work, then waits for done(), recording the longest gap between event-loop turns.
struct Watch {
    double totalMs = 0;
    double longestStallMs = 0;
};

Watch watch(const std::function<void()> &work, const std::function<bool()> &done)
{
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    Watch result;
    total.start();
    sinceTick.start();
    work();
    result.longestStallMs = elapsedMs(sinceTick);
    sinceTick.restart();
    while (!done() && total.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        result.longestStallMs = std::max(result.longestStallMs, elapsedMs(sinceTick));
        sinceTick.restart();
    }
    result.totalMs = elapsedMs(total);
    return result;
}

void benchRendering()
{
    const QString answer = fiftyKilobyteAnswer();
    std::printf("answer: %lld bytes\n", static_cast<long long>(answer.toUtf8().size()));

    std::vector<double> parse;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const MarkdownDocument doc = MarkdownParser::parse(answer);
        parse.push_back(elapsedMs(t));
    }
    std::printf("parse alone:                     %7.2f ms\n", median(parse));

    std::vector<double> first, again;
    for (int i = 0; i < 10; ++i) {
        QWidget host;
        host.resize(600, 800);
        auto *view = new MarkdownView(MessageRole::Assistant, &host);
        host.show();
        const QString content = answer + QStringLiteral("\n\nRun %1").arg(i); // never a guard cache hit
        first.push_back(watch([&] { view->setContent(content); view->setGeometry(0, 0, 600, view->heightForWidth(600)); },
                              [&] { return view->isUpToDate(); }).totalMs);
        const QString longer = content + QStringLiteral(" and one hundred more bytes of streamed text arrive at the end of the "
                                                        "answer, like a stream does...");
        again.push_back(watch([&] { view->setContent(longer); },
                              [&] { return view->isUpToDate() && (view->setGeometry(0, 0, 600, view->heightForWidth(600)), true); })
                            .totalMs);
    }
    std::printf("first render of the answer:      %7.2f ms\n", median(first));
    std::printf("re-render after appending 100 B: %7.2f ms\n", median(again));
}

void benchHighlighting()
{
    HighlightJsEngine engine;
    const auto theme = HighlightTheme::named(QStringLiteral("atom-one-dark"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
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
    std::printf("hostile answers (time until shown, longest GUI stall, result):\n");
    const QString only = qEnvironmentVariable("KIVO_BENCH_ONLY");
    for (const auto &[name, text] : answers) {
        if (!only.isEmpty() && !name.contains(only))
            continue;
        QWidget host;
        host.resize(600, 800);
        auto *view = new MarkdownView(MessageRole::Assistant, &host);
        host.show();
        const Watch w = watch([&] { view->setContent(text); }, [&] { return view->isUpToDate(); });
        std::printf("  %-26s %8.1f ms %6.1f ms  %s\n", qPrintable(name), w.totalMs, w.longestStallMs,
                    view->fallbackReason() ? "plain text, \"Large Markdown\"" : "Markdown");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("KIVO_BENCH_ONLY")) {
        benchRendering();
        benchHighlighting();
    } else if (qEnvironmentVariable("KIVO_BENCH_ONLY") == u"highlight") {
        benchHighlighting();
        return 0;
    }
    benchHostile();
    std::fflush(stdout);
    std::_Exit(0); // runaway parses of hostile text may still be busy on their threads
}
