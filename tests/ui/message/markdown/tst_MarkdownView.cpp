#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/message/markdown/CodeBlockTopBar.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeCopyButton.h"
#include "ui/message/markdown/CodeTextView.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/MarkdownLinkPolicy.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/markdown/PlainTextView.h"
#include "ui/message/markdown/StandardHighlightedCode.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

namespace {

constexpr int slow = 30000; // generous: the sanitizer build runs highlight.js and cmark slowly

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
QList<T *> segmentsOf(const MarkdownView &view)
{
    QList<T *> found;
    for (QWidget *w : view.segmentWidgets())
        if (auto *t = qobject_cast<T *>(w))
            found.append(t);
    return found;
}

QString renderedText(const MarkdownView &view)
{
    QString text;
    for (auto *segment : segmentsOf<MarkdownTextSegment>(view))
        text += segment->document()->toPlainText() + u'\n';
    return text;
}

// Where the text of the link to url is drawn in its segment.
std::pair<MarkdownTextSegment *, QPoint> linkPosition(const MarkdownView &view, const QString &url)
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

void waitRendered(MarkdownView &view)
{
    QTRY_VERIFY_WITH_TIMEOUT(view.isUpToDate(), slow);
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
        QVERIFY(!code[3]->topBar()->findChild<QLabel *>()->isVisible());
        QVERIFY(code[0]->x() > code[2]->x()); // inside the list item
        QVERIFY(code[1]->x() > code[2]->x()); // inside the quote
        const QString text = renderedText(view);
        QVERIFY(text.contains(QStringLiteral("Sixth item continues the numbering")));
        QVERIFY(text.contains(QStringLiteral("long cell text")));
        QVERIFY(view.heightForWidth(520) > 500);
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
        QVERIFY(!server.waitForNewConnection(300));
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
        for (int i = 0; i < 4; ++i)
            QCOMPARE(after[i], before[i]);
        QVERIFY(renderedText(view).endsWith(QStringLiteral("Tail grows\n")));

        view.setContent(text + QStringLiteral("\n\n```python\nx = 1"));
        waitRendered(view);
        auto *streamed = segmentsOf<CodeBlockView>(view).last();
        view.setContent(text + QStringLiteral("\n\n```python\nx = 1\ny = 2"));
        waitRendered(view);
        QCOMPARE(segmentsOf<CodeBlockView>(view).last(), streamed); // updated in place
        QCOMPARE(streamed->code(), QStringLiteral("x = 1\ny = 2"));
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
        const auto pieces = view.plainTextView()->pieces();
        QCOMPARE(pieces.size(), 1);
        QVERIFY(pieces[0]->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(pieces[0]->toPlainText(), lines.join(u'\n'));
        QVERIFY(view.segmentWidgets().isEmpty());

        view.setContent(QStringLiteral("- a\n  - b\n    - c\n      - d"));
        QCOMPARE(view.fallbackReason(), MarkdownRenderingFallbackReason::DeeplyNestedList);
        view.setContent(QStringLiteral("*fine* again"));
        waitRendered(view);
        QVERIFY(!view.fallbackReason());
        QVERIFY(!view.plainTextView()->isVisible());
    }

    void oversizedTextIsNeverParsed()
    {
        MarkdownView view;
        const QString huge = QString(MarkdownRenderingGuard::maxMarkdownBytes, u'a') + QStringLiteral("\n\n*b*");
        view.setContent(huge);
        QCOMPARE(view.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
        QCOMPARE(view.plainTextView()->text(), huge);
        QTRY_VERIFY_WITH_TIMEOUT(view.isUpToDate(), slow); // laid out a few pieces at a time
        QString shown;
        for (CodeTextView *piece : view.plainTextView()->pieces())
            shown += piece->toPlainText();
        QCOMPARE(shown.size(), huge.size());
        QVERIFY(view.plainTextView()->pieces().size() > 30);

        // Streaming on: the unchanged pieces stay.
        CodeTextView *first = view.plainTextView()->pieces().first();
        view.setContent(huge + QStringLiteral(" more"));
        QCOMPARE(view.plainTextView()->pieces().first(), first);
        QTRY_VERIFY_WITH_TIMEOUT(view.isUpToDate(), slow);
    }

    void slowParseFallsBackAndIsRemembered()
    {
        // A table with 60,000 columns passes the line tests but takes seconds to parse.
        const QString hostile = QStringLiteral("|") + QStringLiteral("a|").repeated(60000) + QStringLiteral("\n|")
                                + QStringLiteral("-|").repeated(60000) + u'\n';
        QVERIFY(!MarkdownRenderingGuard::analyze(hostile));
        const BudgetScope budget(MarkdownView::defaultParseBudgetMs);
        MarkdownView view;
        view.show();
        view.setContent(hostile);
        QTRY_COMPARE_WITH_TIMEOUT(view.fallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent, slow);
        QCOMPARE(view.plainTextView()->text(), hostile);
        QCOMPARE(MarkdownRenderingGuard::analyze(hostile), MarkdownRenderingFallbackReason::ExcessiveInlineContent);

        // Streaming on while the runaway parse is still busy: shown plain, never stale.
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
        view.setContent(u'|' + QStringLiteral("a|").repeated(1000) + QStringLiteral("\n|") + QStringLiteral("-|").repeated(1000));
        waitRendered(view);
        QVERIFY(!view.fallbackReason());
        const auto segments = segmentsOf<MarkdownTextSegment>(view);
        QCOMPARE(segments.size(), 1);
        QTextFrame *root = segments[0]->document()->rootFrame();
        QCOMPARE(root->childFrames().size(), 1);
        QCOMPARE(qobject_cast<QTextTable *>(root->childFrames()[0])->columns(), 64);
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
        QVERIFY(block.content()->plainView()->textInteractionFlags() & Qt::TextSelectableByMouse);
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
