#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "support/ProcessThreads.h"
#include "support/ResidentScope.h"
#include "ui/design/Appearance.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/message/markdown/CodeBlockTopBar.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeCopyButton.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/MarkdownLinkPolicy.h"
#include "ui/message/markdown/MarkdownLinkStop.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/message/markdown/MarkdownTheme.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/message/markdown/SidewaysScroller.h"
#include "ui/message/markdown/StandardHighlightedCode.h"
#include "ui/text/PlainTextView.h"

#include <QAbstractTextDocumentLayout>
#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <memory>
#include <sched.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QAccessible>
#include <QApplication>
#include <QScopeGuard>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QThread>
#include <QTimer>

namespace {

constexpr int slow = 60000; // generous: the sanitizer build runs highlight.js and cmark slowly

// Ordinary answers must never hit the parse budget on a loaded test machine; the test of the
// budget itself sets the real one.
struct BudgetScope {
    explicit BudgetScope(int ms) : previous(MarkdownView::parseBudgetMs()) { MarkdownView::setParseBudgetMs(ms); }
    ~BudgetScope() { MarkdownView::setParseBudgetMs(previous); }
    int previous;
};

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

template<typename T>
QList<T *> segmentsOf(MarkdownView &view)
{
    QList<T *> found;
    for (QWidget *w : view.segmentWidgets())
        if (auto *t = qobject_cast<T *>(w))
            found.append(t);
    return found;
}

QString renderedText(MarkdownView &view)
{
    QString text;
    for (auto *segment : segmentsOf<MarkdownTextSegment>(view))
        text += segment->document()->toPlainText() + u'\n';
    return text;
}

// Where the text of the link to url is drawn in its segment.
std::pair<MarkdownTextSegment *, QPoint> linkPosition(MarkdownView &view, const QString &url)
{
    for (auto *segment : segmentsOf<MarkdownTextSegment>(view)) {
        QTextDocument *doc = segment->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorHref() != url)
                    continue;
                const int offset = it.fragment().position() - block.position() + 1;
                const QTextLine line = block.layout()->lineForTextPosition(offset);
                const QRectF r = doc->documentLayout()->blockBoundingRect(block);
                return {segment, QPointF(r.left() + line.cursorToX(offset), r.top() + line.y() + line.height() / 2).toPoint()};
            }
        }
    }
    return {nullptr, {}};
}

// Every run of the rendered text: its text and whether it is struck through or a link (its target).
struct Run {
    QString text;
    bool struck = false;
    QString link;
};

QList<Run> renderedRuns(MarkdownView &view)
{
    QList<Run> runs;
    for (auto *segment : segmentsOf<MarkdownTextSegment>(view)) {
        for (QTextBlock block = segment->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                runs.append({it.fragment().text(), format.fontStrikeOut(), format.anchorHref()});
            }
        }
    }
    return runs;
}

// An answer of count steps: a paragraph with a link (and a quote), then a code block "def step_N()".
QString steps(int count, bool quoted)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("Paragraph %1 with **bold** and a [link](https://example.com/%1).\n\n").arg(i);
        if (quoted)
            text += QStringLiteral("> quoted %1\n\n").arg(i);
        text += QStringLiteral("```python\ndef step_%1():\n    return %1\n```\n\n").arg(i);
    }
    return text;
}

// A view in a column of a scroll area, shown a few lines high, as an answer in a conversation.
struct ScrolledView {
    QScrollArea area;
    QWidget *column = new QWidget;
    MarkdownView *view = new MarkdownView;

    explicit ScrolledView(const QString &text)
    {
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(view);
        area.setWidget(column);
        area.setWidgetResizable(true);
        area.resize(420, 300);
        view->setContent(text);
        area.show();
    }
};

void waitRendered(MarkdownView &view)
{
    QTRY_VERIFY_WITH_TIMEOUT(view.isUpToDate(), slow);
}

// Compares what drawn shows with text drawn at once in a view of its own, of the same size.
void compareWithTextDrawnAtOnce(MarkdownView &drawn, const QString &text)
{
    MarkdownView whole;
    whole.resize(drawn.size());
    whole.show();
    whole.setContent(text);
    waitRendered(whole);
    QCOMPARE(drawn.shownText(), whole.shownText());
    QCOMPARE(renderedText(drawn), renderedText(whole));
    QCOMPARE(drawn.segmentWidgets().size(), whole.segmentWidgets().size());
    QCOMPARE(drawn.heightForWidth(drawn.width()), whole.heightForWidth(drawn.width()));
}

} // namespace

class MarkdownViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MarkdownView::setParseBudgetMs(10000); }

    void init()
    {
        UserDefaults::standard().remove(SettingsKeys::highlightTheme);
    }

    void referenceAnswerRenders()
    {
        MarkdownView view;
        view.resize(520, 600);
        view.show();
        view.setContent(readFile(QFINDTESTDATA("ui/message/markdown/reference.md")));
        waitRendered(view);
        QVERIFY(!view.fallbackReason());
        const auto code = segmentsOf<CodeBlockView>(view);
        QCOMPARE(code.size(), 4);
        QCOMPARE(code[0]->language(), QStringLiteral("python"));
        QCOMPARE(code[1]->language(), QStringLiteral("cpp"));
        QCOMPARE(code[3]->language(), QString());
        code[3]->ensureBuilt(); // below the window: its parts are made once it is drawn
        QVERIFY(!code[3]->topBar()->findChild<QLabel *>()->isVisible());
        auto left = [&view](QWidget *segment) { return segment->mapTo(&view, QPoint()).x(); };
        QVERIFY(left(code[0]) > left(code[2])); // inside the list item
        QVERIFY(left(code[1]) > left(code[2])); // inside the quote
        const QString text = renderedText(view);
        QVERIFY(text.contains(QStringLiteral("Sixth item continues the numbering")));
        QVERIFY(text.contains(QStringLiteral("long cell text")));
        QVERIFY(view.heightForWidth(520) > 500);
    }

    // Parses run beside the GUI thread and never preempt it when they wake.
    void parsesRunOnBackgroundThreads()
    {
        MarkdownView view;
        view.resize(520, 600);
        view.setContent(QStringLiteral("# Title\n\nSome *text* with `code`.\n"));
        waitRendered(view);
        const auto parsers = ProcessThreads::named(QStringLiteral("kivo-parse"));
        QVERIFY(!parsers.isEmpty());
        for (const ProcessThreads::Thread &thread : parsers)
            QCOMPARE(thread.policy, SCHED_BATCH);
    }

    void rawHtmlAndImagesStayText()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        view.setContent(QStringLiteral("<b>x</b> <img src=file:///etc/passwd> <img src=\"%1a.png\">\n\n![alt text](%1b.png)\n")
                            .arg(base));
        waitRendered(view);
        const QString text = renderedText(view);
        QVERIFY(text.contains(QStringLiteral("<b>x</b> <img src=file:///etc/passwd>")));
        QVERIFY(text.contains(QStringLiteral("alt text")));
        for (auto *segment : segmentsOf<MarkdownTextSegment>(view)) {
            for (QTextBlock block = segment->document()->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    QVERIFY(!it.fragment().charFormat().isImageFormat());
        }
        view.grab(); // paint everything once
        QTest::qWait(300); // the event loop runs: a request made on this thread would connect meanwhile
        QVERIFY(!server.hasPendingConnections());
    }

    void linkPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("http") << QStringLiteral("http://example.com/a?b=c") << true;
        QTest::newRow("HTTPS upper case") << QStringLiteral("HTTPS://example.com") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:someone@example.com") << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("JavaScript mixed case") << QStringLiteral("JavaScript:alert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("data") << QStringLiteral("data:text/html,<script>") << false;
        QTest::newRow("relative") << QStringLiteral("docs/page.html") << false;
        QTest::newRow("leading space") << QStringLiteral(" http://example.com") << false;
        QTest::newRow("http without host") << QStringLiteral("http:/etc/passwd") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void linkPolicy()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(MarkdownLinkPolicy::isAllowed(url), allowed);
    }

    void clickedLinksOpenOnlyWhenAllowed()
    {
        UrlRecorder recorder;
        for (const char *scheme : {"http", "https", "mailto", "javascript", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
        MarkdownView view;
        view.resize(600, 300);
        view.show();
        QSignalSpy activated(&view, &MarkdownView::linkActivated);
        view.setContent(QStringLiteral("[web](http://example.com/x) [js](javascript&#58;alert(1)) "
                                       "[esc](javascript\\:alert(2)) [file](file:///etc/passwd) [rel](page.html)"));
        waitRendered(view);
        for (const char *url : {"javascript:alert(1)", "javascript:alert(2)", "file:///etc/passwd", "page.html",
                                "http://example.com/x"}) {
            const auto [segment, point] = linkPosition(view, QString::fromLatin1(url));
            QVERIFY2(segment, url);
            QTest::mouseClick(segment, Qt::LeftButton, {}, point);
        }
        QCOMPARE(activated.size(), 5);
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("http://example.com/x"))});
        for (const char *scheme : {"http", "https", "mailto", "javascript", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // An answer can carry a mailto link that asks the mail program to attach a file: clicked, it opens
    // with its address and subject only.
    void aClickedMailtoLinkLeavesItsAttachmentBehind()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
        MarkdownView view;
        view.resize(600, 300);
        view.show();
        const QString link = QStringLiteral("mailto:a@example.com?subject=Hi&attach=/home/user/.ssh/id_rsa");
        view.setContent(QStringLiteral("[write to us](%1)").arg(link));
        waitRendered(view);
        const auto [segment, point] = linkPosition(view, link);
        QVERIFY(segment);
        QTest::mouseClick(segment, Qt::LeftButton, {}, point);
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:a@example.com?subject=Hi"))});
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }

    // Each link is a Tab stop in reading order, over its words (a link that wraps, over each line of them),
    // with a ring while it has the keyboard; Return opens it through the link rule, and screen readers find
    // a link named by its words with a press action.
    void linksAreTabStopsThatReturnOpens()
    {
        UrlRecorder recorder;
        for (const char *scheme : {"http", "https", "mailto", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
        const auto unset = qScopeGuard([] {
            for (const char *scheme : {"http", "https", "mailto", "javascript"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        });
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        auto *view = new MarkdownView;
        layout->addWidget(before);
        layout->addWidget(view, 1);
        window.resize(300, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy activated(view, &MarkdownView::linkActivated);
        view->setContent(QStringLiteral(
            "First [one](http://example.com/1) and **[two *parts*](https://example.com/2)**.\n\n"
            "| a | b |\n|---|---|\n| [cell](http://example.com/3) | x |\n\n"
            "Then [a link whose words are long enough to wrap over the end of a line](mailto:someone@example.com) "
            "and [script](javascript&#58;alert(1)).\n\n```\ncode\n```\n\nAfter [last](http://example.com/4)."));
        waitRendered(*view);

        const QStringList urls{QStringLiteral("http://example.com/1"), QStringLiteral("https://example.com/2"),
                               QStringLiteral("http://example.com/3"), QStringLiteral("mailto:someone@example.com"),
                               QStringLiteral("javascript:alert(1)"), QStringLiteral("http://example.com/4")};
        const QStringList names{QStringLiteral("one"), QStringLiteral("two parts"), QStringLiteral("cell"),
                                QStringLiteral("a link whose words are long enough to wrap over the end of a line"),
                                QStringLiteral("script"), QStringLiteral("last")};
        before->setFocus();
        QList<MarkdownLinkStop *> reached;
        for (int i = 0; i < 20 && reached.size() < urls.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (auto *stop = qobject_cast<MarkdownLinkStop *>(QApplication::focusWidget()))
                reached.append(stop);
        }
        QCOMPARE(reached.size(), urls.size());
        for (qsizetype i = 0; i < reached.size(); ++i) {
            MarkdownLinkStop *stop = reached.at(i);
            QCOMPARE(stop->url(), urls.at(i));
            // Over its own words: the link is what lies under the middle of each box.
            auto *segment = qobject_cast<MarkdownTextSegment *>(stop->parentWidget());
            QVERIFY(segment);
            QVERIFY(!stop->boxes().isEmpty());
            for (const QRectF &box : stop->boxes())
                QCOMPARE(segment->document()->documentLayout()->anchorAt(box.center()), urls.at(i));
            QAccessibleInterface *link = QAccessible::queryAccessibleInterface(stop);
            QCOMPARE(link->role(), QAccessible::Link);
            QCOMPARE(link->text(QAccessible::Name), names.at(i));
            QVERIFY(link->state().focusable);
            QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        QVERIFY(reached.at(3)->boxes().size() >= 2);

        // Shown while it has the keyboard.
        const QRect around = QRect(reached.first()->mapTo(&window, QPoint()), reached.first()->size());
        reached.first()->setFocus(Qt::TabFocusReason);
        const QImage ringed = window.grab(around).toImage();
        before->setFocus();
        QVERIFY(window.grab(around).toImage() != ringed);

        // Return, or the press action, opens it through the link rule: a script link does nothing.
        for (MarkdownLinkStop *stop : {reached.at(0), reached.at(4)}) {
            stop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stop, Qt::Key_Return);
        }
        QAccessible::queryAccessibleInterface(reached.at(5))->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QCOMPARE(activated.size(), 3);
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl(urls.at(0)), QUrl(urls.at(5))}));
    }

    // The chat view's Tab walks the stops by where they lie: a stop lies over its link's lines until the
    // keyboard arrives in its run of text, and over the words from then on, yet Tab goes from link to link in
    // reading order, several on one line too, within a run and from one run to the next.
    void tabWalksLinksInReadingOrder()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new MarkdownView;
        layout->addWidget(view, 1);
        window.resize(400, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString text = QStringLiteral("Short [a](http://a/1) and [b](http://a/2) and [c](http://a/3).\n\n"
                                      "Then [d](http://a/4).\n\n");
        for (int i = 0; i < MarkdownSegmentStore::maxBlocksPerSegment; ++i)
            text += QStringLiteral("Filler paragraph %1.\n\n").arg(i);
        text += QStringLiteral("[e](http://a/5) and [f](http://a/6) in the next run.");
        view->setContent(text);
        waitRendered(*view);
        QWidget *first = ReadingOrderFocus::firstStop(view);
        QVERIFY(qobject_cast<MarkdownLinkStop *>(first));
        first->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 6; ++i) {
            auto *stop = qobject_cast<MarkdownLinkStop *>(QApplication::focusWidget());
            QVERIFY(stop);
            walked << stop->url().section(u'/', -1);
            ReadingOrderFocus::move(view, true);
        }
        QCOMPARE(walked.join(u' '), QStringLiteral("1 2 3 4 5 6"));
    }

    void streamingKeepsUnchangedBlocks()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QString text;
        for (int i = 0; i < 20; ++i)
            text += QStringLiteral("Paragraph %1 of the answer.\n\n").arg(i);
        text += QStringLiteral("```python\nx = 1\n```\n\nTail");
        view.setContent(text);
        waitRendered(view);
        const QList<QWidget *> before = view.segmentWidgets();
        QCOMPARE(before.size(), 5); // 8 + 8 + 4 paragraphs, the code, the tail
        view.setContent(text + QStringLiteral(" grows"));
        waitRendered(view);
        const QList<QWidget *> after = view.segmentWidgets();
        QCOMPARE(after.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(after[i], before[i]); // the tail too: rebuilt in place
        QVERIFY(renderedText(view).endsWith(QStringLiteral("Tail grows\n")));

        view.setContent(text + QStringLiteral("\n\n```python\nx = 1"));
        waitRendered(view);
        auto *streamed = segmentsOf<CodeBlockView>(view).last();
        view.setContent(text + QStringLiteral("\n\n```python\nx = 1\ny = 2"));
        waitRendered(view);
        QCOMPARE(segmentsOf<CodeBlockView>(view).last(), streamed); // updated in place
        QCOMPARE(streamed->code(), QStringLiteral("x = 1\ny = 2"));
    }

    // Segments are made in batches, one per pass and run of neighbours; wherever a segment was made, it
    // lies in order and is the widget under the pointer at its own place, also where a newer segment
    // replaced one in the middle of an older batch.
    void everySegmentIsUnderThePointerAtItsPlace()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto paragraphs = [](int from, int to) {
            QString text;
            for (int i = from; i < to; ++i)
                text += QStringLiteral("Paragraph %1 with [a link](https://example.com/%1).\n\n").arg(i);
            return text;
        };
        auto verifyPlaced = [&view] {
            view.resize(500, view.heightForWidth(500)); // all of it within the view, as in a message row
            int bottom = -1;
            for (QWidget *segment : view.segmentWidgets()) {
                const QRect placed(segment->mapTo(&view, QPoint()), segment->size());
                QVERIFY(placed.top() > bottom);
                bottom = placed.bottom();
                QWidget *hit = view.childAt(placed.center());
                QVERIFY2(hit == segment || segment->isAncestorOf(hit),
                         qPrintable(QStringLiteral("segment at %1 hidden").arg(placed.top())));
            }
        };
        const QString withCode = paragraphs(0, 8) + QStringLiteral("```c\nint x;\n```\n\n") + paragraphs(8, 18);
        const std::array steps{paragraphs(0, 18), withCode, paragraphs(0, 18), paragraphs(0, 30)};
        for (const QString &text : steps) {
            view.setContent(text);
            waitRendered(view);
            verifyPlaced();
        }
        QCOMPARE(view.segmentWidgets().size(), 4);
        // A click at a link in each segment reaches that segment through the view, as the pointer's would.
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        QSignalSpy activated(&view, &MarkdownView::linkActivated);
        for (int i : {0, 12, 29}) {
            const QString url = QStringLiteral("https://example.com/%1").arg(i);
            const auto [segment, point] = linkPosition(view, url);
            QVERIFY(segment);
            const QPoint at = segment->mapTo(&view, point);
            QWidget *hit = view.childAt(at);
            QCOMPARE(hit, segment);
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&view, at));
            QCOMPARE(activated.last().first().toString(), url);
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // A long answer arriving at once is drawn over several passes of the event loop: the window keeps
    // answering meanwhile, every block arrives in order, and the view says it is drawn only at the end.
    void longTextIsDrawnPieceByPieceAndCompletely()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QString text;
        constexpr int blocks = 300;
        for (int i = 0; i < blocks; ++i)
            text += QStringLiteral("Paragraph %1.\n\n```cpp\nint v%1 = %1;\n```\n\n").arg(i);
        QSignalSpy rendered(&view, &MarkdownView::rendered);
        int passesWhileDrawing = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &view, [&] { passesWhileDrawing += !view.segmentWidgets().isEmpty() && !view.isUpToDate(); });
        ticker.start(0);
        view.setContent(text);
        waitRendered(view);
        ticker.stop();
        QVERIFY(passesWhileDrawing > 0);
        QCOMPARE(rendered.size(), 1);
        const QList<CodeBlockView *> code = segmentsOf<CodeBlockView>(view);
        QCOMPARE(code.size(), blocks);
        for (int i = 0; i < blocks; ++i)
            QCOMPARE(code.at(i)->code(), QStringLiteral("int v%1 = %1;").arg(i));
        int bottom = 0;
        for (QWidget *segment : view.segmentWidgets()) {
            QVERIFY(segment->isVisible());
            const QRect placed(segment->mapTo(&view, QPoint()), segment->size());
            QVERIFY(placed.y() >= bottom);
            bottom = placed.bottom();
        }
        QVERIFY(view.heightForWidth(view.width()) > bottom);
    }

    // A parse that adds many segments below those shown (a long stretch of an answer arriving at once, code
    // blocks and quotes among it) is applied over several passes of the event loop. Between two passes every
    // segment made so far is laid out at the view's width (none is left to lay out when the view is placed),
    // what shows is placed across the view's width, in order, the first segments of the answer and nothing
    // below a gap, and the view says it is drawn only once every segment shows. It ends drawn exactly as the
    // same text drawn at once.
    void manyNewSegmentsAreAppliedOverPassesAndEndAsTheWholeText()
    {
        const ResidentScope allKept(100000);
        const QString text = steps(80, true);
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setContent(steps(2, true));
        waitRendered(view);

        QSignalSpy rendered(&view, &MarkdownView::rendered);
        int partlyMade = 0;
        QStringList faults;
        auto check = [&] {
            QList<QWidget *> made;
            for (QWidget *child : view.findChildren<QWidget *>()) {
                if (qobject_cast<MarkdownTextSegment *>(child) || qobject_cast<CodeBlockView *>(child))
                    made.append(child);
            }
            std::sort(made.begin(), made.end(), [&view](QWidget *a, QWidget *b) {
                return a->mapTo(&view, QPoint()).y() < b->mapTo(&view, QPoint()).y();
            });
            partlyMade += view.builtSegmentCount() > 0 && !view.isUpToDate();
            bool gap = false;
            int bottom = -1;
            for (QWidget *segment : std::as_const(made)) {
                if (auto *run = qobject_cast<MarkdownTextSegment *>(segment); run && run->document()->textWidth() != view.width())
                    faults.append(QStringLiteral("a text run made is laid out at %1").arg(run->document()->textWidth()));
                if (!segment->isVisible()) {
                    gap = true;
                    continue;
                }
                const QRect placed(segment->mapTo(&view, QPoint()), segment->size());
                if (gap || placed.right() != view.width() - 1 || placed.y() <= bottom)
                    faults.append(QStringLiteral("a segment shows at %1,%2 %3x%4")
                                      .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height()));
                bottom = placed.bottom();
            }
            if (view.isUpToDate() && gap)
                faults.append(QStringLiteral("drawn with a segment hidden"));
        };
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &view, check);
        ticker.start(0);
        view.setContent(text);
        waitRendered(view);
        ticker.stop();
        check();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(u'\n')));
        QVERIFY(partlyMade > 0);
        QCOMPARE(rendered.size(), 1);
        QCOMPARE(segmentsOf<CodeBlockView>(view).size(), 80);
        compareWithTextDrawnAtOnce(view, text);
    }

    // While the window keeps repainting (an answer streaming, the view following it), a parse result is
    // taken after the paint already due, and what it changed is painted in a later pass of the event
    // loop: taking a result and painting it never add up in one pass. Each pass here marks the view for
    // painting, so a paint is always due when a result arrives.
    void aParseResultIsPaintedInALaterPass()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString text = steps(3, false);
        view.setContent(text);
        waitRendered(view);

        // A round of posted events delivers only what was posted before it began: a marker posted as the
        // result is taken, ahead of everything else, opens the next round. A paint before it would be one
        // already due in the round that took the result.
        struct PaintRecorder : QObject {
            bool rendered = false;
            bool nextRound = false;
            bool painted = false;
            bool paintedInTheSameRound = false;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && rendered && !painted) {
                    painted = true;
                    paintedInTheSameRound = !nextRound;
                }
                return false;
            }
            bool event(QEvent *event) override
            {
                if (event->type() != QEvent::User)
                    return QObject::event(event);
                nextRound = true;
                return true;
            }
        };
        for (int round = 0; round < 3; ++round) {
            PaintRecorder recorder;
            view.installEventFilter(&recorder);
            // A paint is due in every round, as while an answer streams in.
            QTimer ticker;
            connect(&ticker, &QTimer::timeout, &view, qOverload<>(&QWidget::update));
            ticker.start(0);
            connect(&view, &MarkdownView::rendered, &recorder, [&recorder] {
                recorder.rendered = true;
                QCoreApplication::postEvent(&recorder, new QEvent(QEvent::User), Qt::HighEventPriority);
            });
            const QString longer = steps(4 + round, round % 2 == 1);
            view.setContent(longer);
            QTRY_VERIFY_WITH_TIMEOUT(recorder.painted, slow);
            ticker.stop();
            view.removeEventFilter(&recorder);
            QVERIFY2(!recorder.paintedInTheSameRound, "painted in the round of posted events that took the result");
            QVERIFY(view.isUpToDate());
            QCOMPARE(segmentsOf<CodeBlockView>(view).size(), 4 + round);
            QCOMPARE(segmentsOf<CodeBlockView>(view).last()->code(),
                     QStringLiteral("def step_%1():\n    return %1").arg(3 + round));
        }
    }

    // An answer drawn for the first time in a window on screen is painted with all of its first screen at
    // once, however many passes that screen takes to make; the rest is made below the screen without painting
    // it again. A view of its own size is painted once. A view that grows with its text in a scroll area keeps
    // the height of its first screen until the rest is made (the layout around it would paint the screen
    // again at every move), then takes its whole height.
    void aFirstRenderPaintsItsScreenWholeOnce_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("allOnScreen");
        QTest::newRow("own size, longer than the screen") << false << 1200 << 120 << false;
        QTest::newRow("own size, all of it on screen") << false << 8000 << 30 << true;
        QTest::newRow("in a scroll area, longer than the viewport") << true << 1200 << 120 << false;
    }

    void aFirstRenderPaintsItsScreenWholeOnce()
    {
        QFETCH(bool, scrolled);
        QFETCH(int, height);
        QFETCH(int, count);
        QFETCH(bool, allOnScreen);
        // Code in a language no highlighter knows: colours coming later would paint the screen again.
        QString text;
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("Paragraph %1 with **bold** words and a [link](https://example.com/%1), long enough "
                                   "to wrap once or twice in the view.\n\n> quoted %1\n\n```nosuch\nstep_%1 = %1\n```\n\n")
                        .arg(i);
        }
        QVERIFY(text.size() > MarkdownView::previewLimit); // no plain preview first
        QWidget window;
        window.resize(500, height);
        MarkdownView *view = nullptr;
        QScrollArea *area = nullptr;
        if (scrolled) {
            area = new QScrollArea(&window);
            auto *column = new QWidget;
            auto *layout = new QVBoxLayout(column);
            view = new MarkdownView;
            layout->addWidget(view);
            layout->addStretch();
            area->setWidget(column);
            area->setWidgetResizable(true);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // the width stays, as under the chat's own bar
            area->setGeometry(window.rect());
        } else {
            view = new MarkdownView(MessageRole::Assistant, &window);
            view->setGeometry(window.rect());
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();

        // The part of the view on screen, and the text of the segments shown there.
        const auto screen = [&] {
            return scrolled ? QRect(view->mapFrom(area->viewport(), QPoint()), area->viewport()->size()) & view->rect()
                            : view->rect();
        };
        const auto textOnScreen = [&] {
            QList<QPair<int, QString>> shown;
            for (QWidget *child : view->findChildren<QWidget *>()) {
                const QRect placed(child->mapTo(view, QPoint()), child->size());
                if (!child->isVisible() || !placed.intersects(screen()))
                    continue;
                if (auto *run = qobject_cast<MarkdownTextSegment *>(child))
                    shown.append({placed.y(), run->shownText()});
                else if (auto *code = qobject_cast<CodeBlockView *>(child))
                    shown.append({placed.y(), code->code()});
            }
            std::sort(shown.begin(), shown.end());
            QStringList texts;
            for (const auto &[y, part] : std::as_const(shown))
                texts.append(part);
            return texts;
        };
        struct PaintCounter : QObject {
            std::function<void()> first;
            MarkdownView *view = nullptr;
            int paints = 0;
            QSet<int> heightsWhileMaking;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() != QEvent::Paint)
                    return false;
                if (paints++ == 0)
                    first();
                if (!view->isUpToDate())
                    heightsWhileMaking.insert(view->height());
                return false;
            }
        } counter;
        QStringList firstPainted;
        bool upToDateWhenPainted = false;
        counter.view = view;
        counter.first = [&] {
            firstPainted = textOnScreen();
            upToDateWhenPainted = view->isUpToDate();
        };
        view->installEventFilter(&counter);
        view->setContent(text);
        waitRendered(*view);
        // Paints still due are delivered.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        view->removeEventFilter(&counter);

        const QStringList whole = textOnScreen();
        QVERIFY(whole.size() > 3);
        QCOMPARE(firstPainted, whole);
        QCOMPARE(view->heightForWidth(view->width()) <= height, allOnScreen);
        QCOMPARE(upToDateWhenPainted, allOnScreen);
        if (scrolled) {
            QVERIFY(counter.heightsWhileMaking.size() <= 1);
            QVERIFY(view->height() >= view->heightForWidth(view->width())); // the whole height, in the end
        } else {
            QCOMPARE(counter.paints, 1);
        }
    }

    // A view let go of (its message removed) while a parse result waits to be taken builds nothing from it.
    void aViewShedWhileAResultWaitsStaysEmpty()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setContent(steps(2, false));
        waitRendered(view);
        view.setContent(steps(6, false));
        // The parse's end is handed over (its result then waits to be taken), and nothing else: a second
        // is ample for a parse of a few lines.
        for (int i = 0; i < 200; ++i) {
            QThread::msleep(5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        }
        QVERIFY(!view.isUpToDate());
        QVERIFY(view.shed(QDeadlineTimer(QDeadlineTimer::Forever)));
        QTest::qWait(50);
        QCOMPARE(view.builtSegmentCount(), 0);
        QVERIFY(view.segmentWidgets().isEmpty());
    }

    void guardFallbackShowsSelectablePlainText()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        QSignalSpy changed(&view, &MarkdownView::fallbackReasonChanged);
        QStringList lines;
        for (int i = 0; i < 201; ++i)
            lines << QStringLiteral("line %1").arg(i);
        view.setContent(lines.join(u'\n'));
        QCOMPARE(view.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
        QCOMPARE(changed.size(), 1);
        QVERIFY(view.plainTextView()->isVisible());
        QCOMPARE(view.plainTextView()->text(), lines.join(u'\n'));
        PlainTextView *plain = view.plainTextView();
        QCOMPARE(plain->pieceCount(), 1);
        // Selectable by mouse: a drag from the start selects the text from its start.
        const QPoint end(plain->width() - 1, plain->height() - 1);
        QTest::mousePress(plain, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseMove(plain, end);
        QTest::mouseRelease(plain, Qt::LeftButton, {}, end);
        QVERIFY(plain->selectedText().size() > 1);
        QVERIFY(lines.join(u'\n').startsWith(plain->selectedText()));
        QVERIFY(view.segmentWidgets().isEmpty());

        view.setContent(QStringLiteral("- a\n  - b\n    - c\n      - d"));
        QCOMPARE(view.fallbackReason(), MarkdownRenderingFallbackReason::DeeplyNestedList);
        view.setContent(QStringLiteral("*fine* again"));
        waitRendered(view);
        QVERIFY(!view.fallbackReason());
        QVERIFY(!view.plainTextView() || !view.plainTextView()->isVisible());
    }

    // A scroll area asks its content at two widths (with and without room for a scroll bar). The text
    // keeps its layout at its own width, and the other width gets the height a view of that width has.
    void anotherWidthIsAnsweredWithoutLosingTheLayout_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("plain");
        QString markdown;
        for (int i = 0; i < 12; ++i) {
            markdown += QStringLiteral("## Part %1\n\nA paragraph with **strong** words and `code` that runs on long "
                                       "enough to wrap over several lines at both widths.\n\n- one item\n- another "
                                       "item that is long enough to wrap at a narrower width\n\n> a quote\n\n"
                                       "| a | b |\n|---|---|\n| cell %1 | another cell |\n\n").arg(i);
        }
        QTest::newRow("rendered Markdown") << markdown << false;
        QString lines;
        for (int i = 0; i < 1500; ++i)
            lines += QStringLiteral("plain line %1 with a few words that wrap at a narrow width\n").arg(i);
        QTest::newRow("shown plain") << lines << true;
    }

    void anotherWidthIsAnsweredWithoutLosingTheLayout()
    {
        QFETCH(QString, content);
        QFETCH(bool, plain);
        if (plain)
            MarkdownRenderingGuard::recordParseTimeout(content);
        const auto laidOut = [&](MarkdownView &view, int width) {
            view.resize(width, 600);
            view.show();
            view.setContent(content);
            waitRendered(view);
            QTRY_VERIFY_WITH_TIMEOUT(!plain || view.plainTextView()->isLaidOut(width), slow);
            view.resize(width, view.heightForWidth(width));
            QCOMPARE(bool(view.fallbackReason()), plain);
        };
        MarkdownView view;
        laidOut(view, 520);
        QList<QTextDocument *> documents;
        for (auto *segment : segmentsOf<MarkdownTextSegment>(view))
            documents.append(segment->document());
        QVERIFY(plain ? view.plainTextView()->pieceCount() > 2 : documents.size() > 2);
        QList<std::shared_ptr<QSignalSpy>> relayouts;
        for (QTextDocument *document : documents) {
            relayouts.append(std::make_shared<QSignalSpy>(document->documentLayout(),
                                                          &QAbstractTextDocumentLayout::documentSizeChanged));
        }
        const int own = view.heightForWidth(520);

        MarkdownView narrower;
        laidOut(narrower, 480);
        // Plain text measures the other width a few pieces per pass.
        QTRY_COMPARE_WITH_TIMEOUT(view.heightForWidth(480), narrower.heightForWidth(480), slow);
        for (int pass = 0; pass < 3; ++pass) {
            QCOMPARE(view.heightForWidth(480), narrower.heightForWidth(480));
            QCOMPARE(view.heightForWidth(520), own);
        }
        QVERIFY(own <= narrower.heightForWidth(480));
        for (qsizetype i = 0; i < documents.size(); ++i)
            QCOMPARE(relayouts[i]->size(), 0);
        QVERIFY(!plain || view.plainTextView()->isLaidOut(520));
        for (auto *segment : segmentsOf<MarkdownTextSegment>(view))
            QCOMPARE(segment->document()->textWidth(), qreal(segment->width()));
    }

    void oversizedTextIsNeverParsed()
    {
        MarkdownView view;
        view.show(); // plain text is laid out while it shows
        const QString huge = QString(MarkdownRenderingGuard::maxMarkdownBytes, u'a') + QStringLiteral("\n\n*b*");
        view.setContent(huge);
        QCOMPARE(view.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
        QCOMPARE(view.plainTextView()->text(), huge);
        QTRY_VERIFY_WITH_TIMEOUT(view.isUpToDate(), slow); // laid out a few pieces at a time
        view.plainTextView()->selectAll();
        QCOMPARE(view.plainTextView()->selectedText().size(), huge.size());
        QVERIFY(view.plainTextView()->pieceCount() > 30);

        // Streaming on: the unchanged pieces stay laid out, only the last one is laid out again.
        view.setContent(huge + QStringLiteral(" more"));
        QVERIFY(view.plainTextView()->prepare(view.plainTextView()->width(), 0));
        QTRY_VERIFY_WITH_TIMEOUT(view.isUpToDate(), slow);
    }

    void slowParseFallsBackAndIsRemembered()
    {
        // 200 KB of paragraphs pass every test of the guard, and take far longer than 1 ms to parse.
        QString hostile;
        for (int i = 0; hostile.size() < 200 * 1024; ++i)
            hostile += QStringLiteral("Paragraph %1 with *some* words in it.\n\n").arg(i);
        QVERIFY(!MarkdownRenderingGuard::analyze(hostile));
        const BudgetScope budget(1);
        MarkdownView view;
        view.show();
        view.setContent(hostile);
        QTRY_COMPARE_WITH_TIMEOUT(view.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent, slow);
        QCOMPARE(view.plainTextView()->text(), hostile);
        QCOMPARE(MarkdownRenderingGuard::analyze(hostile), MarkdownRenderingFallbackReason::ExcessiveInlineContent);

        // Streaming on while the parse is still busy: shown plain, never stale.
        view.setContent(hostile + QStringLiteral("more"));
        QCOMPARE(view.plainTextView()->text(), hostile + QStringLiteral("more"));

        MarkdownView again;
        again.setContent(hostile);
        QCOMPARE(again.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
    }

    // Built from the 2023 cmark-gfm denial-of-service advisories: each ends up drawn, as Markdown or as
    // plain text with a reason, while its parse (if any) runs off the GUI thread.
    void hostileAnswersAreShown_data()
    {
        QTest::addColumn<QString>("text");
        auto rep = [](const char *s, int n) { return QString::fromLatin1(s).repeated(n); };
        QString lists;
        for (int i = 0; i < 3000; ++i)
            lists += QString(i % 8 * 2, u' ') + QStringLiteral("- item\n");
        QTest::newRow("nested quotes then emphasis") << rep(">", 20000) + rep("*a", 30000);
        QTest::newRow("quote lines then emphasis") << rep("> ", 20000) + u'\n' + rep("*a_", 10000);
        QTest::newRow("image brackets") << rep("![", 30000) + rep("]", 10);
        QTest::newRow("open brackets") << rep("[", 30000) + rep("a]", 10);
        QTest::newRow("emphasis runs") << rep("*_", 30000);
        QTest::newRow("deep lists") << lists;
        QTest::newRow("deep quotes in one line") << rep("> ", 50000) + QStringLiteral("x");
    }

    void hostileAnswersAreShown()
    {
        QFETCH(QString, text);
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        view.setContent(text);
        waitRendered(view);
        if (view.fallbackReason())
            QCOMPARE(view.plainTextView()->text(), text);
        else
            QVERIFY(!view.segmentWidgets().isEmpty());
    }

    void wideTablesAreClamped()
    {
        MarkdownView view;
        view.resize(500, 400);
        view.show();
        view.setContent(u'|' + QStringLiteral("a|").repeated(200) + QStringLiteral("\n|") + QStringLiteral("-|").repeated(200));
        waitRendered(view);
        QVERIFY(!view.fallbackReason());
        const auto segments = segmentsOf<MarkdownTextSegment>(view);
        QCOMPARE(segments.size(), 1);
        QTextFrame *root = segments[0]->document()->rootFrame();
        QCOMPARE(root->childFrames().size(), 1);
        QCOMPARE(qobject_cast<QTextTable *>(root->childFrames()[0])->columns(), 64);
    }

    // A table is laid out without borders and the segment draws its lines: the cells' text stays where
    // Qt's collapsed 1-pixel borders put it, and the picture is theirs (the frame, the translucent lines
    // between cells twice as dark, the header and odd rows shaded), wrapped, aligned and empty cells too.
    void tableLinesAreDrawnWhereCollapsedBordersWere()
    {
        MarkdownView view;
        view.resize(420, 600);
        view.show();
        view.setContent(QStringLiteral("Intro\n\n| Left | Centre | Right |\n|:--|:-:|--:|\n"
                                       "| a | a cell long enough to wrap over a few lines of this table | 3 |\n"
                                       "| b | | 42 |\n| c | d | e |\n\nAfter"));
        waitRendered(view);
        MarkdownTextSegment *segment = nullptr;
        for (auto *s : segmentsOf<MarkdownTextSegment>(view))
            segment = s->document()->rootFrame()->childFrames().isEmpty() ? segment : s;
        QVERIFY(segment);
        const MarkdownTheme &theme = MarkdownTheme::cached(MessageRole::Assistant, Appearance::isDark(view.palette()));
        QVERIFY(theme.tableBorder.alpha() < 255);

        // The same text with the table laid out as it was: collapsed borders of one pixel, drawn by Qt.
        QTextDocument *now = segment->document();
        std::unique_ptr<QTextDocument> before(now->clone());
        auto *table = qobject_cast<QTextTable *>(before->rootFrame()->childFrames().value(0));
        QVERIFY(table);
        QCOMPARE(table->rows(), 4);
        QTextTableFormat format = table->format();
        format.setBorder(1);
        format.setBorderBrush(theme.tableBorder);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(format.cellPadding() - 0.5);
        format.setLeftMargin(format.leftMargin() - 2);
        format.setRightMargin(format.rightMargin() - 2);
        format.setTopMargin(format.topMargin() - 2);
        format.setBottomMargin(format.bottomMargin() - 2);
        table->setFormat(format);
        before->setTextWidth(segment->width());

        for (QTextBlock a = now->begin(), b = before->begin(); a.isValid() || b.isValid(); a = a.next(), b = b.next()) {
            QVERIFY(a.isValid() && b.isValid());
            QCOMPARE(now->documentLayout()->blockBoundingRect(a), before->documentLayout()->blockBoundingRect(b));
        }
        QCOMPARE(now->size(), before->size());

        QImage expected(segment->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = segment->palette();
            context.palette.setColor(QPalette::Text, theme.text);
            before->documentLayout()->draw(&p, context);
        }
        // What the segment draws of an area (as a paint of that area alone), over white.
        auto drawnIn = [segment](const QRect &area) {
            QImage image(segment->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            segment->render(&image, area.topLeft(), QRegion(area), {});
            return image;
        };
        auto faultsIn = [&](const QRect &area) {
            const QImage drawn = drawnIn(area);
            QStringList faults;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor a = drawn.pixelColor(x, y);
                    const QColor b = expected.pixelColor(x, y);
                    if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 2)
                        faults.append(QStringLiteral("%1,%2: %3 for %4").arg(x).arg(y).arg(a.name(), b.name()));
                }
            }
            return faults.isEmpty() ? QString() : QString::number(faults.size()) + u' ' + faults.mid(0, 8).join(u'\n');
        };

        // The lines lie on the last pixel of each cell's box (its text, padding and half a line), the frame
        // on the pixel round the cells.
        const qreal pad = format.cellPadding() + 0.5;
        auto *shown = qobject_cast<QTextTable *>(now->rootFrame()->childFrames().value(0));
        auto cellText = [&](int row, int column) {
            return now->documentLayout()->blockBoundingRect(now->findBlock(shown->cellAt(row, column).firstPosition()));
        };
        const int left = int(std::lround(cellText(0, 0).left() - pad));
        const int top = int(std::lround(cellText(0, 0).top() - pad));
        const int between = int(std::lround(cellText(2, 0).right() + pad)) - 1; // columns 0 and 1
        const int row2 = int(std::lround(cellText(2, 0).top() - pad));         // the bottom of row 1 (shaded)
        const int row3 = int(std::lround(cellText(3, 0).top() - pad));         // row 2, plain
        const QRect whole = segment->rect();
        // The whole segment, and areas painted alone: the frame's top, a line between rows, a crossing.
        for (const QRect &area : {whole, QRect(0, top - 1, whole.width(), 3), QRect(0, row2 - 2, whole.width(), 3),
                                  QRect(between - 1, row2 - 2, 3, 3)}) {
            const QString faults = faultsIn(area);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        }

        // Not two blank pictures.
        const QImage drawn = drawnIn(whole);
        const int y = (row2 + row3) / 2;
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(drawn.pixel(left + 2, y), white);                       // a plain row
        QVERIFY(drawn.pixel(left - 1, y) != white);                        // the frame
        QCOMPARE(drawn.pixel(left - 2, y), white);                       // and the blank pixel outside it
        QVERIFY(qGray(drawn.pixel(between, y)) < qGray(drawn.pixel(left - 1, y))); // a line between cells, darker
        QVERIFY(drawn.pixel(left + 2, top + 2) != white);                  // the header's background
        QCOMPARE(drawn.pixel(left + 2, top - 1), drawn.pixel(left - 1, y)); // the frame's top, as its side
        QVERIFY(qGray(drawn.pixel(left + 2, row2 - 1)) < qGray(drawn.pixel(left + 2, row2 - 2))); // under row 1
    }

    // cmark-gfm clears its extensions' special characters at the end of every parse, process-wide:
    // answers parsed side by side lost their strikethrough and autolinks.
    void manyAnswersAtOnceKeepStrikethroughAndLinks()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QList<MarkdownView *> views;
        for (int i = 0; i < 16; ++i) {
            views.append(new MarkdownView);
            layout->addWidget(views.last());
        }
        window.resize(500, 3000);
        window.show();
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < views.size(); ++i) {
                QString text;
                for (int p = 0; p < 30; ++p)
                    text += QStringLiteral("Para %1 of %2/%3: ~~gone %1~~ kept, see www.example.com/%2/%3/%1 and "
                                           "https://example.org/%1 today.\n\n").arg(p).arg(round).arg(i);
                views[i]->setContent(text);
            }
            for (int i = 0; i < views.size(); ++i) {
                waitRendered(*views[i]);
                int struck = 0;
                QStringList links;
                for (const Run &run : renderedRuns(*views[i])) {
                    if (run.struck) {
                        QVERIFY2(run.text.startsWith(QStringLiteral("gone ")), qPrintable(run.text));
                        ++struck;
                    }
                    if (!run.link.isEmpty())
                        links.append(run.link);
                }
                QCOMPARE(struck, 30);
                QCOMPARE(links.size(), 60);
                QCOMPARE(links[0], QStringLiteral("http://www.example.com/%1/%2/0").arg(round).arg(i));
                QCOMPARE(links[1], QStringLiteral("https://example.org/0"));
            }
        }
    }

    // Even a short first text is parsed off the GUI thread; until then it is drawn as plain text, so
    // its row has about its height at once.
    void firstTextIsDrawnPlainUntilItsParseLands()
    {
        MarkdownView view;
        view.resize(400, 300);
        view.show();
        const QString text = QStringLiteral("Some **bold** words and a [link](http://example.com).");
        view.setContent(text);
        QVERIFY(view.isPreviewing());
        QVERIFY(!view.isUpToDate());
        QVERIFY(!view.fallbackReason()); // no badge for the wait
        QVERIFY(view.segmentWidgets().isEmpty());
        QCOMPARE(view.plainTextView()->text(), text);
        QVERIFY(view.plainTextView()->isVisible());
        // In the body font, not the monospaced font of plain answers.
        QCOMPARE(view.plainTextView()->font().family(), view.font().family());
        QVERIFY(view.heightForWidth(400) > 0);

        waitRendered(view);
        QVERIFY(!view.isPreviewing());
        QVERIFY(!view.plainTextView() || !view.plainTextView()->isVisible());
        QCOMPARE(renderedText(view), QStringLiteral("Some bold words and a link.\n"));
        QVERIFY(view.heightForWidth(400) > 0);
    }

    // A few bytes of table rows make thousands of padded cells, each costly to lay out: past the
    // budget the answer is shown plain (the "Large Markdown" badge), below it as a table.
    void tablesOverTheCellBudgetArePlain()
    {
        auto table = [](const QString &indent, int columns, int rows) {
            QString t = indent + u'|' + QStringLiteral("h|").repeated(columns) + u'\n' + indent + u'|'
                        + QStringLiteral("-|").repeated(columns) + u'\n';
            for (int r = 0; r < rows; ++r)
                t += indent + QStringLiteral("|x|\n");
            return t;
        };
        MarkdownView view;
        view.resize(600, 400);
        view.show();
        view.setContent(table(QString(), 10, 55));
        waitRendered(view);
        QVERIFY(!view.fallbackReason());
        QTextFrame *root = segmentsOf<MarkdownTextSegment>(view).value(0)->document()->rootFrame();
        QCOMPARE(qobject_cast<QTextTable *>(root->childFrames().value(0))->rows(), 56);

        // Refused before any parse.
        const QString wide = table(QString(), 64, 190);
        view.setContent(wide);
        QCOMPARE(view.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
        QCOMPARE(view.plainTextView()->text(), wide);

        // A table inside a list item, which the line estimate does not see: refused once parsed,
        // and from then on at once.
        const QString listed = QStringLiteral("- ") + table(QStringLiteral("  "), 64, 190).mid(2);
        QVERIFY(!MarkdownRenderingGuard::analyze(listed));
        MarkdownView other;
        other.show();
        other.setContent(listed);
        QTRY_COMPARE_WITH_TIMEOUT(other.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent, slow);
        QVERIFY(other.segmentWidgets().isEmpty());
        QCOMPARE(MarkdownRenderingGuard::analyze(listed), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
    }

    // Highlighting starts when a block is first drawn: with a long conversation scrolled to its end,
    // the blocks in view are highlighted while those far above have not even started.
    void codeIsHighlightedWhenFirstShown()
    {
        const ResidentScope everythingBuilt(1000); // the blocks keep their parts while the test holds them
        QScrollArea area;
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        QList<MarkdownView *> views;
        for (int i = 0; i < 40; ++i) {
            views.append(new MarkdownView);
            layout->addWidget(views.last());
            views.last()->setContent(QStringLiteral("Answer %1\n\n```python\ndef answer_%1():\n    return %1\n```\n").arg(i));
        }
        area.setWidget(column);
        area.setWidgetResizable(true);
        area.resize(400, 300);
        for (MarkdownView *view : views)
            waitRendered(*view);
        // Opened at its end, as the chat opens a conversation: nothing above is ever drawn.
        area.show();
        QVERIFY(area.verticalScrollBar()->maximum() > 0);
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        auto blockOf = [](MarkdownView *view) { return segmentsOf<CodeBlockView>(*view).value(0); };
        auto codeOf = [&blockOf](MarkdownView *view) { return blockOf(view)->content()->highlightedView(); };
        QTRY_VERIFY_WITH_TIMEOUT(blockOf(views.last())->isBuilt() && codeOf(views.last())->textView()->isHighlighted(), slow);
        // The first answer's block, never drawn, may not have made its parts; made now (as a block made ahead of
        // a scroll is), it asks for no colours until it is drawn.
        blockOf(views.first())->ensureBuilt();
        StandardHighlightedCode *first = codeOf(views.first());
        QVERIFY(!first->wasShown());
        QSignalSpy answered(first, &StandardHighlightedCode::highlightAnswered);
        QTest::qWait(2 * StandardHighlightedCode::debounceMs);
        QCOMPARE(answered.size(), 0);
        QVERIFY(!first->textView()->isHighlighted());

        area.verticalScrollBar()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(first->textView()->isHighlighted(), slow);
    }

    // An answer that grows is parsed on from its last top-level block: written a piece at a time, it ends
    // drawn exactly as the same text drawn at once.
    void aGrowingAnswerEndsDrawnAsTheWholeText()
    {
        const QString text = readFile(QFINDTESTDATA("ui/message/markdown/reference.md"));
        QVERIFY(text.size() > 500);
        MarkdownView streamed;
        streamed.resize(500, 400);
        streamed.show();
        for (qsizetype end = 0; end < text.size();) {
            end = std::min(text.size(), end + 37);
            streamed.setContent(text.left(end));
            waitRendered(streamed);
        }
        compareWithTextDrawnAtOnce(streamed, text);
    }

    // Segments drawn long ago give their layouts and parts up and keep their heights; drawn or read again,
    // they show what they showed. A code block with selected code keeps its parts.
    void segmentsDrawnLongAgoAreBuiltAgainAlike()
    {
        const ResidentScope fewBuilt(6);
        ScrolledView scrolled(steps(12, true));
        QScrollArea &area = scrolled.area;
        QWidget *column = scrolled.column;
        MarkdownView *view = scrolled.view;
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        waitRendered(*view);
        const QString shown = view->shownText();
        const int height = view->heightForWidth(view->width());
        const QList<CodeBlockView *> blocks = segmentsOf<CodeBlockView>(*view);
        QCOMPARE(blocks.size(), 12);
        // Off screen, the fifth block may be let go at any pass from now on (its pointer turns null).
        const QPointer<CodeBlockView> fifth = blocks.at(5);
        const QRect fifthRect(fifth->mapTo(view, QPoint()), fifth->size());
        // The first block's code is selected: it keeps its parts whatever is drawn after it. It is on screen,
        // so it has its parts once the window has been drawn.
        QTRY_VERIFY(blocks.first()->isBuilt());
        CodeTextPane *selected = blocks.first()->content()->textPane();
        selected->setSelection(0, 3);
        QVERIFY(area.verticalScrollBar()->maximum() > 0);
        // Drawn long ago, a block gives its parts up, and the view lets it go whole.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QTRY_VERIFY(!fifth || !fifth->isBuilt());
        QVERIFY(blocks.first()->isBuilt());
        QTRY_VERIFY(view->builtSegmentCount() < 24);
        QCOMPARE(view->heightForWidth(view->width()), height);
        QCOMPARE(view->shownText(), shown);
        // Scrolled back to it, a block has its parts again, its code and its language, at its place.
        const QPoint centre = view->mapTo(column, fifthRect.center());
        area.ensureVisible(centre.x(), centre.y(), 0, fifthRect.height());
        auto blockAt = [view](const QPoint &point) {
            QWidget *hit = view->childAt(point);
            while (hit && !qobject_cast<CodeBlockView *>(hit))
                hit = hit->parentWidget();
            return qobject_cast<CodeBlockView *>(hit);
        };
        QTRY_VERIFY(blockAt(fifthRect.center()) && blockAt(fifthRect.center())->isBuilt());
        CodeBlockView *again = blockAt(fifthRect.center());
        QCOMPARE(again->content()->textPane()->text(), QStringLiteral("def step_5():\n    return 5"));
        QCOMPARE(again->topBar()->language(), QStringLiteral("python"));
        QCOMPARE(QRect(again->mapTo(view, QPoint()), again->size()), fifthRect);
        QCOMPARE(selected->selectedText(), QStringLiteral("def"));
        QCOMPARE(view->heightForWidth(view->width()), height);
    }

    // A long answer scrolled far away lets its segments go, keeping only where they lie; scrolled back, the
    // code under the pointer is drawn, selected and copied as before, and the view keeps its height and
    // text meanwhile.
    void scrolledAwayAndBackDrawsSelectsAndCopiesTheSame()
    {
        const ResidentScope fewBuilt(6);
        ScrolledView scrolled(steps(16, false));
        QScrollArea &area = scrolled.area;
        MarkdownView *view = scrolled.view;
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        waitRendered(*view);
        const QString shown = view->shownText();
        const int height = view->heightForWidth(view->width());
        const int segments = 32; // a text run and a code block per step
        // Where the first and the last code block lie (each segment made for it, if let go already).
        const QList<QWidget *> all = view->segmentWidgets();
        QCOMPARE(all.size(), segments);
        const QRect firstRect(all.at(1)->mapTo(view, QPoint()), all.at(1)->size());
        const QRect lastRect(all.constLast()->mapTo(view, QPoint()), all.constLast()->size());

        QScrollBar *bar = area.verticalScrollBar();
        // To the end, as it is once the code is highlighted.
        auto scrolledToEnd = [&] {
            bar->setValue(bar->maximum());
            return view->builtSegmentCount() < segments / 2;
        };
        QTRY_VERIFY(scrolledToEnd());
        // Read and measured while let go: the same, and nothing made again for it.
        const int built = view->builtSegmentCount();
        QCOMPARE(view->heightForWidth(view->width()), height);
        QCOMPARE(view->shownText(), shown);
        QCOMPARE(view->builtSegmentCount(), built);
        // The last block, drawn at the end, is where it was.
        QTRY_VERIFY(scrolledToEnd() && view->childAt(lastRect.center()));
        QWidget *atEnd = view->childAt(lastRect.center());
        while (atEnd && !qobject_cast<CodeBlockView *>(atEnd))
            atEnd = atEnd->parentWidget();
        QVERIFY(atEnd);
        QCOMPARE(QRect(atEnd->mapTo(view, QPoint()), atEnd->size()), lastRect);

        bar->setValue(0);
        // The code of the first block is under the pointer again, drawn in a block as high as before.
        const QPoint inCode(firstRect.left() + 30, firstRect.bottom() - 12);
        QTRY_VERIFY(qobject_cast<CodeTextPane *>(view->childAt(inCode)));
        auto *pane = qobject_cast<CodeTextPane *>(view->childAt(inCode));
        QCOMPARE(pane->text(), QStringLiteral("def step_0():\n    return 0"));
        QWidget *again = pane;
        while (again && !qobject_cast<CodeBlockView *>(again))
            again = again->parentWidget();
        QVERIFY(again);
        QCOMPARE(QRect(again->mapTo(view, QPoint()), again->size()), firstRect);
        // Selected with the pointer and the keys, and copied.
        QTest::mouseClick(pane, Qt::LeftButton, {}, pane->characterRect(0).center());
        QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("def step_0():"));
        // The selection keeps the block while the rest scrolls away again.
        QTRY_VERIFY(scrolledToEnd());
        QCOMPARE(pane->selectedText(), QStringLiteral("def step_0():"));
        QCOMPARE(view->heightForWidth(view->width()), height);
        QCOMPARE(view->shownText(), shown);
    }

    // A code block that lies off screen when its answer arrives is made without its parts, as high as a block
    // made with them; the keyboard reaches its code with Tab, and there its code is selected and copied.
    void codeOffScreenIsMadeOnceReached()
    {
        ScrolledView scrolled(steps(12, false));
        QScrollArea &area = scrolled.area;
        MarkdownView *view = scrolled.view;
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        waitRendered(*view);
        const QList<CodeBlockView *> blocks = segmentsOf<CodeBlockView>(*view);
        QCOMPARE(blocks.size(), 12);
        QTRY_VERIFY(blocks.first()->isBuilt()); // on screen
        CodeBlockView *last = blocks.last();
        QVERIFY(!last->isBuilt());
        CodeBlockView madeAtOnce;
        madeAtOnce.setCode(QStringLiteral("python"), QStringLiteral("def step_11():\n    return 11"), false);
        QCOMPARE(last->height(), madeAtOnce.sizeHint().height());
        const int height = view->heightForWidth(view->width());
        const QRect lastRect(last->mapTo(view, QPoint()), last->size());

        // Tab from the link before it.
        const QList<MarkdownLinkStop *> links = view->findChildren<MarkdownLinkStop *>();
        auto before = std::max_element(links.cbegin(), links.cend(), [view](MarkdownLinkStop *a, MarkdownLinkStop *b) {
            return a->mapTo(view, QPoint()).y() < b->mapTo(view, QPoint()).y();
        });
        QVERIFY(before != links.cend() && (*before)->url().endsWith(QStringLiteral("/11")));
        (*before)->setFocus(Qt::TabFocusReason);
        QVERIFY(ReadingOrderFocus::move(view, true));
        auto *pane = qobject_cast<CodeTextPane *>(QApplication::focusWidget());
        QVERIFY(pane);
        QVERIFY(last->isBuilt() && last->isAncestorOf(pane));
        QCOMPARE(pane->text(), QStringLiteral("def step_11():\n    return 11"));
        QCOMPARE(QRect(last->mapTo(view, QPoint()), last->size()), lastRect);
        QCOMPARE(view->heightForWidth(view->width()), height);
        QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("def step_11():"));
        // With a screen reader listening, every block is made with its parts (it reads what is off screen).
        QVERIFY(!QAccessible::isActive());
    }

    // A code block on screen that grows moves the segments after it, made or let go, by as much and leaves
    // the ones before where they were; none let go is made again for it, and every segment then lies where a
    // view of the grown text puts it.
    void aGrowingSegmentMovesOnlyWhatFollows_data()
    {
        QTest::addColumn<double>("scrolledTo"); // of the scroll bar's range
        QTest::newRow("last block, at the end") << 1.0;
        QTest::newRow("a block in the middle, let-go segments after it") << 0.5;
    }

    void aGrowingSegmentMovesOnlyWhatFollows()
    {
        QFETCH(double, scrolledTo);
        const ResidentScope fewBuilt(6);
        const QString text = steps(16, false);
        ScrolledView scrolled(text);
        MarkdownView *view = scrolled.view;
        QVERIFY(QTest::qWaitForWindowExposed(&scrolled.area));
        waitRendered(*view);
        QScrollBar *bar = scrolled.area.verticalScrollBar();
        // Scrolled there and drawn, with most segments let go (those drawn long ago).
        auto scrolledThere = [&] {
            const int target = int(bar->maximum() * scrolledTo);
            const bool there = bar->value() == target;
            bar->setValue(target);
            return there && view->builtSegmentCount() < 16;
        };
        QTRY_VERIFY_WITH_TIMEOUT(scrolledThere(), slow);
        scrolled.area.viewport()->repaint();
        auto rectIn = [view](const QWidget *w) { return QRect(w->mapTo(view, QPoint()), w->size()); };
        const QRect shown(view->mapFrom(scrolled.area.viewport(), QPoint()), scrolled.area.viewport()->size());
        // The built segments, where they lie; the block to grow is the lowest one on screen.
        QList<std::pair<QPointer<QWidget>, QRect>> before;
        CodeBlockView *grown = nullptr;
        for (QWidget *w : view->findChildren<QWidget *>()) {
            if (!qobject_cast<CodeBlockView *>(w) && !qobject_cast<MarkdownTextSegment *>(w))
                continue;
            before.append({w, rectIn(w)});
            auto *block = qobject_cast<CodeBlockView *>(w);
            if (block && rectIn(block).intersects(shown) && (!grown || rectIn(block).top() > rectIn(grown).top()))
                grown = block;
        }
        QVERIFY(grown);
        const QRect grownBefore = rectIn(grown);
        const int built = view->builtSegmentCount();
        const int height = view->heightForWidth(view->width());

        const QString code = grown->code();
        const QString longer = code + QStringLiteral("\n    # one line more\n    # and another");
        grown->setCode(QStringLiteral("python"), longer, false);
        const int delta = grown->sizeHint().height() - grownBefore.height();
        QVERIFY(delta > 0);
        QTRY_COMPARE(view->heightForWidth(view->width()), height + delta);
        QVERIFY(view->builtSegmentCount() <= built);
        for (const auto &[widget, rect] : std::as_const(before)) {
            if (!widget || widget == grown)
                continue; // let go meanwhile
            QCOMPARE(rectIn(widget), rect.top() > grownBefore.top() ? rect.translated(0, delta) : rect);
        }
        QCOMPARE(rectIn(grown), QRect(grownBefore.topLeft(), QSize(grownBefore.width(), grownBefore.height() + delta)));

        // Every segment, made again where let go, lies where a view of the grown text puts it.
        QString grownText = text;
        grownText.replace(code + u'\n', longer + u'\n');
        QVERIFY(grownText != text);
        ScrolledView fresh(grownText);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.area));
        waitRendered(*fresh.view);
        QCOMPARE(fresh.view->width(), view->width());
        QCOMPARE(view->heightForWidth(view->width()), fresh.view->heightForWidth(view->width()));
        const QList<QWidget *> mine = view->segmentWidgets();
        const QList<QWidget *> theirs = fresh.view->segmentWidgets();
        QCOMPARE(mine.size(), theirs.size());
        for (qsizetype i = 0; i < mine.size(); ++i)
            QCOMPARE(rectIn(mine[i]), QRect(theirs[i]->mapTo(fresh.view, QPoint()), theirs[i]->size()));
    }

    // Segments made ahead with no time left: the first is made whatever the time, and its batch, with no time
    // left to show it either, is shown by the next call, even one that may make nothing more.
    void aBatchMadeAheadIsShownByALaterCall()
    {
        const ResidentScope fewBuilt(6);
        ScrolledView scrolled(steps(16, false));
        MarkdownView *view = scrolled.view;
        QVERIFY(QTest::qWaitForWindowExposed(&scrolled.area));
        waitRendered(*view);
        const QRect end(0, view->height() - 120, view->width(), 120);
        auto segments = [view] {
            QSet<QWidget *> found;
            for (QWidget *w : view->findChildren<QWidget *>()) {
                if (qobject_cast<CodeBlockView *>(w) || qobject_cast<MarkdownTextSegment *>(w))
                    found.insert(w);
            }
            return found;
        };
        // At the top; the segments at the end, never drawn, are let go whole (a code block first gives up its
        // parts and is let go in a later pass).
        QTRY_VERIFY_WITH_TIMEOUT(view->builtSegmentCount() < 10, slow);
        auto endLetGo = [&] {
            const QSet<QWidget *> all = segments();
            return std::none_of(all.cbegin(), all.cend(), [&](QWidget *w) {
                return QRect(w->mapTo(view, QPoint()), w->size()).intersects(end);
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(endLetGo(), slow);
        const QSet<QWidget *> before = segments();
        MarkdownView::Allowance spent{QDeadlineTimer(0), 1, 1};
        QVERIFY(!view->prepare(end, true, spent));
        QCOMPARE(spent.made, 1);
        QVERIFY(spent.showLeft);
        const QSet<QWidget *> made = segments() - before;
        QCOMPARE(made.size(), 1);
        QWidget *segment = *made.begin();
        QVERIFY(!segment->isVisible());

        MarkdownView::Allowance nothingMore{QDeadlineTimer(0), 0, 1};
        view->prepare(end, true, nothingMore);
        QCOMPARE(nothingMore.made, 0);
        QVERIFY(!nothingMore.showLeft);
        QVERIFY(segment->isVisible());
        QVERIFY(QRect(segment->mapTo(view, QPoint()), segment->size()).intersects(end));
    }

    void codeIsPlainAtOnceThenHighlighted()
    {
        CodeBlockView block;
        block.resize(400, 100);
        block.show();
        block.setCode(QStringLiteral("python"), QStringLiteral("def first(): return 1"), false);
        StandardHighlightedCode *code = block.content()->highlightedView();
        QVERIFY(code);
        QVERIFY(!code->textView()->isHighlighted());
        QCOMPARE(code->textView()->text(), QStringLiteral("def first(): return 1"));
        QTRY_VERIFY_WITH_TIMEOUT(code->textView()->isHighlighted(), slow);
        QCOMPARE(code->shownKey()->fullThemeName, QStringLiteral("atom-one-light"));

        // The same block again is highlighted at once, from the cache.
        CodeBlockView second;
        second.setCode(QStringLiteral("python"), QStringLiteral("def first(): return 1"), false);
        QVERIFY(second.content()->highlightedView()->textView()->isHighlighted());

        // Changed code never shows the older highlighted text.
        block.setCode(QStringLiteral("python"), QStringLiteral("def first(): return 12"), false);
        QVERIFY(!code->textView()->isHighlighted());
        QCOMPARE(code->textView()->text(), QStringLiteral("def first(): return 12"));
        QTRY_VERIFY_WITH_TIMEOUT(code->textView()->isHighlighted(), slow);
        QCOMPARE(code->textView()->text(), QStringLiteral("def first(): return 12"));
    }

    void unknownLanguageStaysPlain()
    {
        CodeBlockView block;
        block.show();
        block.setCode(QStringLiteral("nosuch"), QStringLiteral("x = 1"), false);
        QSignalSpy answered(block.content()->highlightedView(), &StandardHighlightedCode::highlightAnswered);
        QVERIFY(answered.wait(slow));
        QVERIFY(!block.content()->highlightedView()->textView()->isHighlighted());
        QCOMPARE(block.content()->highlightedView()->textView()->text(), QStringLiteral("x = 1"));
    }

    void largeCodeStaysPlain()
    {
        const QString exact(HighlightedCodeBlockContent::largeCodeThreshold, u'x');
        const QString over = exact + QStringLiteral("e\u0301"); // one more character of two code points
        QVERIFY(!HighlightedCodeBlockContent::isLarge(exact));
        QVERIFY(HighlightedCodeBlockContent::isLarge(over));
        QVERIFY(!HighlightedCodeBlockContent::isLarge(QString(1000, u'x') + QStringLiteral("e\u0301").repeated(500)));
        CodeBlockView block;
        block.setCode(QString(), over, false);
        QVERIFY(!block.content()->highlightedView());
        QVERIFY(block.content()->plainView());
        QCOMPARE(block.content()->plainView()->toPlainText(), over);
        block.setCode(QString(), exact, false);
        QVERIFY(block.content()->highlightedView());
        QVERIFY(!block.content()->plainView());
    }

    void themeChangeRecolours_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("fullTheme");
        QTest::newRow("github light") << QStringLiteral("github") << QStringLiteral("github");
        QTest::newRow("unknown falls back") << QStringLiteral("nosuch") << QStringLiteral("atom-one-light");
    }

    void themeChangeRecolours()
    {
        QFETCH(QString, stored);
        QFETCH(QString, fullTheme);
        StandardHighlightedCode code;
        code.show();
        code.setCode(QStringLiteral("int main() { return 0; }"), QStringLiteral("cpp"), false);
        QTRY_VERIFY_WITH_TIMEOUT(code.shownKey().has_value(), slow);
        QCOMPARE(code.shownKey()->fullThemeName, QStringLiteral("atom-one-light"));
        UserDefaults::standard().setString(SettingsKeys::highlightTheme, stored);
        NotificationCenter::defaultCenter().post(NotificationName::highlightThemeChanged);
        QCOMPARE(code.currentTheme(), stored);
        QTRY_COMPARE_WITH_TIMEOUT(code.shownKey()->fullThemeName, fullTheme, slow);
        QVERIFY(code.textView()->isHighlighted());
    }

    void copyButtonCopiesTheCode()
    {
        CodeBlockView block;
        block.setCode(QStringLiteral("bash"), QStringLiteral("echo hi\nexit 0"), false);
        CodeCopyButton *button = block.topBar()->copyButton();
        QCOMPARE(button->toolTip(), QStringLiteral("Copy code"));
        button->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("echo hi\nexit 0"));
        QVERIFY(button->showCopied());
        QCOMPARE(button->toolTip(), QStringLiteral("Copied to clipboard"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Copied to clipboard"));
        QTRY_VERIFY_WITH_TIMEOUT(!button->showCopied(), 10000);
        QCOMPARE(button->toolTip(), QStringLiteral("Copy code"));
    }
};

QTEST_MAIN(MarkdownViewTest)
#include "tst_MarkdownView.moc"
