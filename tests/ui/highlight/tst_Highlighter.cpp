/*
 * Tests the syntax-highlighting stack end to end. A JavaScript engine turns code into highlight.js
 * HTML, which HighlightMarkup parses back into plain text with nested scopes and runs. A theme
 * maps those scopes to character formats. HighlighterManager builds one highlighter per theme,
 * caches results under a byte budget and answers requests on the GUI thread. Engine output is
 * checked against Node goldens, threaded auto-detection against one reference context, and a
 * reduced helper context against the full one. The three fixtures are built once per test object,
 * and m_helper is initialised from m_reference, so their declaration order must stay as it is.
 */
#include "ui/highlight/HighlightJsContext.h"
#include "ui/highlight/HighlightJsEngine.h"
#include "ui/highlight/HighlightMarkup.h"
#include "ui/highlight/HighlightTheme.h"
#include "ui/highlight/HighlighterManager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Returns an empty string when the file cannot be opened, so callers check isEmpty() to tell a
// missing sample from a present one; the content is decoded as UTF-8.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Looks up the colour at the first occurrence of fragment and returns the foreground of the first
// range whose span contains its start. When the fragment is absent (index -1) or no range covers
// it, an invalid QColor is returned, which compares unequal to any real colour.
QColor colorAt(const HighlightedCode &code, const QString &fragment)
{
    const qsizetype at = code.text.indexOf(fragment);
    for (const auto &range : code.formats) {
        if (at >= range.start && at < range.start + range.length)
            return range.format.foreground().color();
    }
    return {};
}

} // namespace

class HighlighterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The goldens were produced by a specific highlight.js release, so the engine must both
        // load and report that same version before any comparison means anything.
        QVERIFY(m_engine.isValid());
        QCOMPARE(m_engine.version(), QStringLiteral("11.12.0"));
    }

    // Goldens come from Node running the same highlight.js (make-highlight-goldens.js).
    void matchesNode_data()
    {
        QTest::addColumn<QString>("language");
        // Each row is named after its language, and the sample files are found as <language>.txt,
        // <language>.html and <language>.auto.html.
        for (const char *language : {"python", "cpp", "javascript", "bash", "json", "sql", "xml"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    void matchesNode()
    {
        QFETCH(QString, language);
        // QFINDTESTDATA yields an empty string when the directory is not found, which this check
        // turns into a clear failure.
        const QString dir = QFINDTESTDATA("ui/highlight/samples");
        QVERIFY(!dir.isEmpty());
        const QString code = readFile(dir + u'/' + language + QStringLiteral(".txt"));
        QVERIFY(!code.isEmpty());
        // The same code is compared twice: once with its language named, and once with an empty
        // language, which triggers auto-detection and has its own golden.
        QCOMPARE(m_engine.highlightHtml(code, language), readFile(dir + u'/' + language + QStringLiteral(".html")));
        QCOMPARE(m_engine.highlightHtml(code, QString()), readFile(dir + u'/' + language + QStringLiteral(".auto.html")));

        // Round trip: parsing the engine's HTML must give back exactly the source text, so
        // unescaping has to invert every escape highlight.js makes.
        const auto markup = HighlightMarkup::fromHtml(*m_engine.highlightHtml(code, language));
        QVERIFY(markup);
        QCOMPARE(markup->text, code);
    }

    void codeAndLanguageAreValues()
    {
        // The code contains quotes, a throw and closing markup. If it were spliced into script or
        // HTML, the text would not come back unchanged.
        const QString hostile = QStringLiteral("\"); throw new Error('x'); (\"</span><b>");
        const auto html = m_engine.highlightHtml(hostile, QStringLiteral("javascript"));
        QVERIFY(html);
        QCOMPARE(HighlightMarkup::fromHtml(*html)->text, hostile);
        // A language name carrying script syntax must behave like any unknown name and give
        // std::nullopt, the same result as "nosuch" below.
        QCOMPARE(m_engine.highlightHtml(QStringLiteral("x"), QStringLiteral("python', 1); throw 1; ('")), std::nullopt);
        QCOMPARE(m_engine.highlightHtml(QStringLiteral("x = 1"), QStringLiteral("nosuch")), std::nullopt);
    }

    void extraGrammarsWorkWhenNamed()
    {
        // Grammars outside the auto-detected set still load when the language is named explicitly;
        // the Haskell string literal proves the grammar actually ran.
        const auto html = m_engine.highlightHtml(QStringLiteral("main :: IO ()\nmain = putStrLn \"hi\""), QStringLiteral("haskell"));
        QVERIFY(html);
        QVERIFY(html->contains(QStringLiteral("hljs-string")));
        QVERIFY(m_engine.highlightHtml(QStringLiteral("FROM debian:12\nRUN apt-get update"), QStringLiteral("dockerfile")));
    }

    // Snippets where auto-detection's choice is delicate: nothing scores (plain text wins), several
    // languages tie for the top score (the first tried wins), and languages that embed others.
    void autoDetectionCases_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("plain text") << QStringLiteral("1 < 2 & 3 > 0");
        QTest::newRow("empty") << QString();
        QTest::newRow("css and less tie") << QStringLiteral("a && b");
        QTest::newRow("three-way tie") << QStringLiteral("<b>&</b>");
        QTest::newRow("css, r and scss tie") << QStringLiteral("x <- 1");
        QTest::newRow("perl data section") << QStringLiteral(
            "#!/usr/bin/perl\nuse strict;\nmy $x = 1;\nprint \"$x\\n\";\n__DATA__\n% my $y = 2;\n<%= $y %>\n");
        QTest::newRow("html with style, script and php") << QStringLiteral(
            "<html><head><style>body { color: red; }</style><script>let b = `x`;</script></head>"
            "<body><?php echo 1; ?></body></html>");
        QTest::newRow("graphql in javascript") << QStringLiteral("const q = gql`\n  query Foo { bar { baz } }\n`;\n");
    }

    // The engine spreads the candidates over several threads; its answer must stay highlight.js's own
    // auto-detection in one context, every time.
    void autoDetectionCases()
    {
        QFETCH(QString, code);
        // m_reference runs highlight.js's own auto-detection in a single context, so its answer is
        // the expected one. Three runs catch any nondeterminism in how the engine merges its
        // threads' results.
        const auto expected = m_reference.highlight(code, QString());
        QVERIFY(expected);
        for (int run = 0; run < 3; ++run)
            QCOMPARE(m_engine.highlightHtml(code, QString()), expected);
    }

    // A helper context loads only the common grammars and those they embed; each candidate language
    // must score exactly as with every grammar loaded.
    void helperContextScoresLikeFullOne_data()
    {
        // Reuses the auto-detection rows, since those are the snippets whose scores are most
        // sensitive to which grammars are loaded.
        autoDetectionCases_data();
    }

    void helperContextScoresLikeFullOne()
    {
        QFETCH(QString, code);
        QVERIFY(m_helper.isValid());
        const QStringList languages = m_reference.autoDetectLanguages();
        // The perl data section row depends on perl being among the candidates.
        QVERIFY(languages.contains(QStringLiteral("perl")));
        for (const QString &language : languages) {
            const auto full = m_reference.score(code, language);
            const auto partial = m_helper.score(code, language);
            QVERIFY2(full && partial, qPrintable(language));
            // Both relevance and HTML are compared, because a missing embedded grammar could
            // change either one without changing the other.
            QVERIFY2(partial->relevance == full->relevance, qPrintable(language));
            QVERIFY2(partial->html == full->html, qPrintable(language));
        }
    }

    void markupKeepsNestedScopes()
    {
        const auto markup = HighlightMarkup::fromHtml(QStringLiteral(
            "a<span class=\"hljs-meta\">@x <span class=\"hljs-string\">&quot;s&amp;&lt;&gt;&#x27;</span></span>b"));
        QVERIFY(markup);
        // Entities are decoded. Runs split as "a" (no scope, -1), "@x " (scope 0, meta), the
        // string (scope 1, whose parent is 0) and "b" (-1), giving four runs and two scopes.
        QCOMPARE(markup->text, QStringLiteral("a@x \"s&<>'b"));
        QCOMPARE(markup->scopes.size(), 2);
        QCOMPARE(markup->scopes[1].parent, 0);
        QCOMPARE(markup->runs.size(), 4);
        QCOMPARE(markup->runs[2].scope, 1);
        QCOMPARE(markup->runs[3].scope, -1);
        // Any tag other than span, or an unclosed span, makes fromHtml return an empty result
        // instead of partial markup.
        QVERIFY(!HighlightMarkup::fromHtml(QStringLiteral("<b>x</b>")));
        QVERIFY(!HighlightMarkup::fromHtml(QStringLiteral("<span class=\"a\">x")));
    }

    void themeColoursScopes()
    {
        const auto theme = HighlightTheme::named(QStringLiteral("atom-one-dark"));
        QVERIFY(theme);
        QCOMPARE(theme->foreground(), QColor(QStringLiteral("#abb2bf")));
        const QString html = QStringLiteral(
            "<span class=\"hljs-keyword\">class</span> <span class=\"hljs-title class_\">Job</span> "
            "<span class=\"hljs-meta\">#x <span class=\"hljs-string\">&quot;s&quot;</span></span> "
            "<span class=\"hljs-comment\">// c</span> plain");
        // Text outside every span, such as " plain", takes the theme's foreground colour.
        const HighlightedCode code = theme->apply(*HighlightMarkup::fromHtml(html), QFont());
        QCOMPARE(colorAt(code, QStringLiteral("class")), QColor(QStringLiteral("#c678dd")));
        QCOMPARE(colorAt(code, QStringLiteral("Job")), QColor(QStringLiteral("#e6c07b")));   // compound selector
        QCOMPARE(colorAt(code, QStringLiteral("\"s\"")), QColor(QStringLiteral("#98c379"))); // descendant selector
        QCOMPARE(colorAt(code, QStringLiteral("plain")), QColor(QStringLiteral("#abb2bf")));
        // Only the range whose text is exactly the comment is checked, and it must be italic.
        for (const auto &range : code.formats) {
            if (code.text.mid(range.start, range.length) == u"// c")
                QVERIFY(range.format.fontItalic());
        }
    }

    void themeSpanBackgroundsAndWeights()
    {
        // The stylesheet mixes a comment, a pre code.hljs rule, a ::selection group, a child
        // combinator and an @media block, so the parser must pick out only the rules it can apply.
        const HighlightTheme theme = HighlightTheme::fromCss(QStringLiteral(
            "/* c */ pre code.hljs{padding:1em} .hljs{color:#111;background:#fff}"
            ".hljs-addition{color:#22863a;background-color:#f0fff4} .hljs-section{font-weight:700}"
            "::selection,.hljs-x{color:red} .hljs-a > .hljs-b{color:blue} @media (x){.hljs-y{color:red}}"));
        QCOMPARE(theme.foreground(), QColor(QStringLiteral("#111")));
        HighlightMarkup markup;
        // Scopes are built by hand as a class list plus a parent index; -1 makes each one
        // top-level.
        markup.scopes = {{{QStringLiteral("hljs-addition")}, -1}, {{QStringLiteral("hljs-section")}, -1},
                         {{QStringLiteral("hljs-y")}, -1}};
        QCOMPARE(theme.format(markup, 0).background().color(), QColor(QStringLiteral("#f0fff4")));
        // font-weight:700 maps to QFont::Bold.
        QCOMPARE(theme.format(markup, 1).fontWeight(), int(QFont::Bold));
        // hljs-y is styled only inside @media, so scope 2 falls back to the .hljs foreground #111.
        QCOMPARE(theme.format(markup, 2).foreground().color(), QColor(QStringLiteral("#111")));
    }

    void fullThemeNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("light");
        // Each row holds a base name followed by the expected dark and light names. Mixed case,
        // empty and path-like bases all resolve to the atom-one pair.
        const char *table[][3] = {
            {"atom-one", "atom-one-dark", "atom-one-light"}, {"github", "github-dark", "github"},
            {"tomorrow", "tomorrow-night", "tomorrow"}, {"solarized", "solarized-dark", "solarized-light"},
            {"stackoverflow", "stackoverflow-dark", "stackoverflow-light"},
            {"gradient", "gradient-dark", "gradient-light"}, {"kimbie", "kimbie-dark", "kimbie-light"},
            {"paraiso", "paraiso-dark", "paraiso-light"}, {"tokyo-night", "tokyo-night-dark", "tokyo-night-light"},
            {"panda-syntax", "panda-syntax-dark", "panda-syntax-light"}, {"Atom-One", "atom-one-dark", "atom-one-light"},
            {"", "atom-one-dark", "atom-one-light"}, {"../../etc/passwd", "atom-one-dark", "atom-one-light"}};
        for (const auto &row : table)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2]);
    }

    void fullThemeNames()
    {
        QFETCH(QString, base);
        QFETCH(QString, dark);
        QFETCH(QString, light);
        QCOMPARE(HighlighterManager::fullThemeName(base, true), dark);
        QCOMPARE(HighlighterManager::fullThemeName(base, false), light);
        HighlighterManager manager;
        QVERIFY(manager.highlighter(dark));
        QVERIFY(manager.highlighter(light));
        // Asking twice for the same theme returns the same pointer, so highlighters are created
        // once per manager.
        QCOMPARE(manager.highlighter(dark), manager.highlighter(dark));
        QCOMPARE(manager.highlighter(dark)->codeFont(), HighlighterManager::codeFont());
        QCOMPARE(manager.highlighter(dark)->codeFont().pixelSize(), 12);
    }

    void unknownThemeGivesNoHighlighter()
    {
        HighlighterManager manager;
        QCOMPARE(manager.highlighter(QStringLiteral("nosuch")), nullptr);
        // A relative path to a real theme file is still rejected, so names cannot reach outside
        // the theme set.
        QCOMPARE(manager.highlighter(QStringLiteral("../styles/github")), nullptr);
        QCOMPARE(Highlighter::create(QStringLiteral("nosuch")), nullptr);
        QCOMPARE(Highlighter::create(QStringLiteral("github"))->theme().foreground(), QColor(QStringLiteral("#24292e")));
    }

    // The cache is bounded by what its entries hold, not by their number: entries leave oldest first, as
    // many as a new one needs room for, and the one just cached stays. An entry keeps the colours, and
    // gives them back over the code it is asked for.
    void cacheEvictsOldestBeyondItsBudget()
    {
        // Keys differ only in their code text; the language "c" and the theme "github" stay fixed.
        auto key = [](int i) { return HighlighterManager::keyFor(QString::number(i), QStringLiteral("c"), QStringLiteral("github")); };
        // A result of as many one-character ranges of colour, alternating between two colours.
        auto result = [](int ranges) {
            HighlightedCode code{QString(ranges, u'x'), {}};
            QTextCharFormat red;
            red.setForeground(QColor(Qt::red));
            QTextCharFormat blue;
            blue.setForeground(QColor(Qt::blue));
            for (int i = 0; i < ranges; ++i)
                code.formats.append({i, 1, i % 2 ? blue : red});
            return code;
        };
        // The budget is exactly fifty two-range entries, so the fifty insertions below fill it to
        // the byte.
        const qsizetype each = HighlighterManager::costOf(2);
        HighlighterManager manager(50 * each);
        for (int i = 0; i < 50; ++i)
            manager.cacheResult(result(2), key(i));
        QCOMPARE(manager.cachedBytes(), 50 * each);
        // A hit returns the cached formats over the code it is asked for: the stored text was
        // "xx", but "ab" comes back.
        const auto first = manager.cachedResult(key(0), QStringLiteral("ab"));
        QVERIFY(first);
        QCOMPARE(first->text, QStringLiteral("ab"));
        QCOMPARE(first->formats.size(), 2);
        QCOMPARE(first->formats[1].start, 1);
        QCOMPARE(first->formats[1].format.foreground().color(), QColor(Qt::blue));
        manager.cacheResult(result(2), key(0)); // replaces, keeps its place
        QCOMPARE(manager.cachedBytes(), 50 * each);
        // With key 0 still oldest after its replacement, making room for key 50 evicts key 0
        // alone, leaving keys 1 to 50.
        manager.cacheResult(result(2), key(50));
        QVERIFY(!manager.cachedResult(key(0), QStringLiteral("ab")));
        QVERIFY(manager.cachedResult(key(1), QStringLiteral("ab")));
        QVERIFY(manager.cachedResult(key(50), QStringLiteral("ab")));

        // An entry the size of nearly three takes the room of the three oldest.
        const int ranges = int((3 * each - HighlighterManager::costOf(0)) / (each - HighlighterManager::costOf(0)) * 2) - 1;
        QVERIFY(HighlighterManager::costOf(ranges) > 2 * each && HighlighterManager::costOf(ranges) <= 3 * each);
        // Keys 1, 2 and 3 are the oldest at this point, so they go, while key 4 and the newer keys
        // stay.
        manager.cacheResult(result(ranges), key(51));
        for (int gone : {1, 2, 3})
            QVERIFY2(!manager.cachedResult(key(gone), QStringLiteral("ab")), qPrintable(QString::number(gone)));
        for (int kept : {4, 50, 51})
            QVERIFY2(manager.cachedResult(key(kept), QStringLiteral("ab")), qPrintable(QString::number(kept)));
        QVERIFY(manager.cachedBytes() <= 50 * each);

        // Alone over the budget, an entry is kept until the next one comes.
        int huge = 2;
        // Doubling continues until a single entry costs more than the whole budget.
        while (HighlighterManager::costOf(huge) <= 50 * each)
            huge *= 2;
        // Caching this entry evicts everything else, including key 51, yet the entry itself stays.
        manager.cacheResult(result(huge), key(52));
        QVERIFY(manager.cachedResult(key(52), QStringLiteral("ab")));
        QVERIFY(!manager.cachedResult(key(51), QStringLiteral("ab")));
        // The next insertion evicts the oversized entry, leaving only this one at exactly one
        // entry's cost.
        manager.cacheResult(result(2), key(53));
        QVERIFY(!manager.cachedResult(key(52), QStringLiteral("ab")));
        QCOMPARE(manager.cachedBytes(), each);

        // Colours asked for over shorter code stay within it.
        const auto clamped = manager.cachedResult(key(53), QStringLiteral("a"));
        // Over one-character code, the second range, which started at 1, ends at 1: ranges are cut
        // off at the text's end.
        QCOMPARE(clamped->formats[1].start + clamped->formats[1].length, 1);

        // Let go when the user leaves the app (freed on a pool thread); the cache fills again afterwards.
        manager.releaseMemory();
        // cachedBytes drops to zero as soon as releaseMemory returns, even though the freeing
        // itself happens elsewhere.
        QCOMPARE(manager.cachedBytes(), 0);
        QVERIFY(!manager.cachedResult(key(53), QStringLiteral("ab")));
        manager.cacheResult(result(2), key(54));
        QVERIFY(manager.cachedResult(key(54), QStringLiteral("ab")));
        QCOMPARE(manager.cachedBytes(), each);
    }

    // A highlighted block is as many ranges as it has changes of colour (it is inserted and shaped a range
    // at a time, and cached as its ranges), each coloured as its scopes say.
    void resultsKeepOneRangePerColourChange()
    {
        const auto theme = HighlightTheme::named(QStringLiteral("atom-one-dark"));
        QVERIFY(theme);
        // Nested spans whose classes the theme does not colour look like the text around them.
        const QString html = QStringLiteral(
            "<span class=\"hljs-keyword\">int</span> <span class=\"hljs-params\">a <span class=\"hljs-x\">=</span></span> "
            "<span class=\"hljs-number\">1</span><span class=\"hljs-number\">2</span>; plain");
        const HighlightedCode code = theme->apply(*HighlightMarkup::fromHtml(html), QFont());
        // "12" came from two adjacent number spans with the same colour, and the theme's result
        // merges them into a single range.
        QCOMPARE(code.text, QStringLiteral("int a = 12; plain"));
        // "int", " a = " (the text around and the uncoloured scopes), "12", "; plain".
        QCOMPARE(code.formats.size(), 4);
        qsizetype covered = 0;
        // Ranges must tile the text from offset 0 with no gaps, and no two neighbours may share a
        // format.
        for (qsizetype i = 0; i < code.formats.size(); ++i) {
            QCOMPARE(code.formats[i].start, covered);
            covered += code.formats[i].length;
            if (i > 0)
                QVERIFY(code.formats[i].format != code.formats[i - 1].format);
        }
        QCOMPARE(covered, code.text.size());
        QCOMPARE(colorAt(code, QStringLiteral("int")), QColor(QStringLiteral("#c678dd")));
        QCOMPARE(colorAt(code, QStringLiteral("12")), QColor(QStringLiteral("#d19a66")));
        QCOMPARE(colorAt(code, QStringLiteral("plain")), theme->foreground());
        // "=" sits in hljs-x nested inside hljs-params, neither of which atom-one-dark colours, so
        // it takes the foreground.
        QCOMPARE(colorAt(code, QStringLiteral("=")), theme->foreground());
    }

    void keysHoldCodeLength()
    {
        const auto a = HighlighterManager::keyFor(QStringLiteral("abc"), QString(), QStringLiteral("github"));
        // The key records the code's length. The language and the theme also take part in
        // equality, so changing either gives a different key.
        QCOMPARE(a.codeLength, 3);
        QVERIFY(!(a == HighlighterManager::keyFor(QStringLiteral("abc"), QStringLiteral("c"), QStringLiteral("github"))));
        QVERIFY(!(a == HighlighterManager::keyFor(QStringLiteral("abc"), QString(), QStringLiteral("github-dark"))));
    }

    void workerAnswersOnTheGuiThread()
    {
        HighlighterManager manager;
        Highlighter *highlighter = manager.highlighter(QStringLiteral("atom-one-light"));
        QObject context;
        std::optional<HighlightedCode> result;
        bool answered = false;
        highlighter->highlight(QStringLiteral("def f(): pass"), QStringLiteral("python"), &context,
                               [&](std::optional<HighlightedCode> code) {
                                   // The callback must run on the application's thread even though
                                   // the highlighting work is done elsewhere.
                                   QCOMPARE(QThread::currentThread(), qApp->thread());
                                   result = std::move(code);
                                   answered = true;
                               });
        // QTRY spins the event loop for up to 20 s so the queued answer can be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QVERIFY(result);
        QCOMPARE(result->text, QStringLiteral("def f(): pass"));
        QCOMPARE(colorAt(*result, QStringLiteral("def")), QColor(QStringLiteral("#a626a4")));

        answered = false;
        highlighter->highlight(QStringLiteral("x"), QStringLiteral("nosuch"), &context,
                               [&](std::optional<HighlightedCode> code) { result = std::move(code); answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        // An unknown language still produces an answer, as an empty optional.
        QVERIFY(!result);

        bool late = false;
        {
            QObject shortLived;
            // shortLived is destroyed at the end of this block, before any answer can arrive.
            highlighter->highlight(QStringLiteral("x"), QString(), &shortLived, [&](auto) { late = true; });
        }
        answered = false;
        highlighter->highlight(QStringLiteral("y"), QString(), &context, [&](auto) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        // By the time the later request on context has been answered, the callback tied to the
        // destroyed object has not run.
        QVERIFY(!late);
    }

private:
    HighlightJsEngine m_engine;
    // Holds every grammar in one context and serves as the reference for both auto-detection and
    // scoring.
    const HighlightJsContext m_reference; // every grammar, as the engine's own context
    // Initialised from m_reference, which is declared just above it and is therefore already
    // built.
    const HighlightJsContext m_helper{m_reference.embeddedGrammars()};
};

QTEST_MAIN(HighlighterTest)
#include "tst_Highlighter.moc"
