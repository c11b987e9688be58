/*
 * Reads a highlight.js CSS theme into rules over highlight scopes and turns a scope into a text
 * format. fromCss strips comments, walks the CSS block by block, reads each block's declarations
 * with parseDeclarations and each selector with parseSelector. Rules aimed at the code element
 * itself only set the foreground; every other rule records its class count as specificity and its
 * place in the source. format gathers the rules that matches accepts for a scope, orders them so
 * the strongest applies last, and layers them over the foreground. apply asks format once per
 * scope and joins touching runs of one format.
 */
#include "ui/highlight/HighlightTheme.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The class on the code element itself; a selector whose last compound has it styles text outside
// any scope.
const QString baseClass = QStringLiteral("hljs");

QString withoutComments(QString css)
{
    // Lazy and dot-matches-everything, so each comment is removed alone, even across lines, not
    // everything from the first opener to the last closer.
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    return css.remove(comment);
}

std::optional<QColor> parseColor(QString value)
{
    // Nothing when QColor cannot read the value, as for "inherit" or a gradient.
    value = value.trimmed();
    const QColor color(value);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

// The compounds of one selector, outermost first, each a list of classes; nothing when the
// selector uses anything but element names, classes and descendant combinators.
std::optional<QList<QStringList>> parseSelector(const QString &selector, bool *base)
{
    // Pseudo-classes, attributes, the universal selector, child and sibling combinators and ids
    // are refused.
    static const QRegularExpression unsupported(QStringLiteral("[:\\[\\*>+~#]"));
    if (selector.isEmpty() || selector.contains(unsupported))
        return std::nullopt;
    QList<QStringList> compounds;
    // For example ".hljs .hljs-keyword" gives [["hljs"], ["hljs-keyword"]].
    const QStringList tokens = selector.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        QStringList parts = token.split(u'.');
        // The element name itself is dropped; only whether the token had one matters.
        const QString element = parts.takeFirst();
        // Drops the empty pieces left by a doubled or trailing dot.
        parts.removeAll(QString());
        if (parts.isEmpty() && element.isEmpty())
            return std::nullopt;
        compounds.append(parts);
    }
    *base = compounds.last().contains(baseClass);
    // For example "pre code.hljs" is kept as a base selector, while "pre .hljs-string" is refused.
    for (const QStringList &compound : std::as_const(compounds)) {
        if (compound.isEmpty() && !*base)
            return std::nullopt; // element selectors only style the code element
    }
    return compounds;
}

} // namespace

std::optional<HighlightTheme> HighlightTheme::named(const QString &fullThemeName)
{
    QFile file(QStringLiteral(":/highlight/styles/%1.css").arg(fullThemeName));
    // An empty name or one with a slash is refused, so the name always stays a single file in the
    // styles folder.
    if (fullThemeName.isEmpty() || fullThemeName.contains(u'/') || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromCss(QString::fromUtf8(file.readAll()));
}

HighlightTheme HighlightTheme::fromCss(const QString &cssText)
{
    HighlightTheme theme;
    const QString css = withoutComments(cssText);
    qsizetype i = 0;
    // order counts rules in source order and breaks specificity ties.
    int order = 0;
    while (i < css.size()) {
        const qsizetype open = css.indexOf(u'{', i);
        if (open < 0)
            break;
        const QString selectors = css.mid(i, open - i).trimmed();
        qsizetype close = open + 1;
        // Counts nesting to find the matching brace, so a nested block such as an @media body is
        // passed over whole; close ends one past that brace, or at the end of unclosed CSS.
        for (int depth = 1; close < css.size() && depth > 0; ++close)
            depth += css[close] == u'{' ? 1 : css[close] == u'}' ? -1 : 0;
        // Excludes both braces: for "a{x}", open is 1, close ends at 4, and the block is mid(2,
        // 1), which is "x".
        const QString block = css.mid(open + 1, close - open - 2);
        i = close;
        // At-rules and blocks holding nested blocks are dropped.
        if (selectors.startsWith(u'@') || block.contains(u'{'))
            continue;
        const Declarations declarations = parseDeclarations(block);
        // Each selector of a list becomes its own rule sharing the declarations, so ".hljs-title,
        // .hljs-name" gives two rules.
        for (const QString &selector : selectors.split(u',')) {
            bool base = false;
            const auto compounds = parseSelector(selector.trimmed(), &base);
            if (!compounds)
                continue;
            if (base) {
                // A later base rule replaces an earlier one's colour; its background and fonts are
                // ignored.
                if (declarations.color)
                    theme.m_foreground = *declarations.color;
                continue;
            }
            Rule rule{*compounds, 0, order++, declarations};
            // Specificity is the number of classes over all compounds: ".hljs .hljs-keyword"
            // counts 2, ".hljs-keyword" counts 1.
            for (const QStringList &compound : *compounds)
                rule.specificity += int(compound.size());
            theme.m_rules.append(rule);
        }
    }
    return theme;
}

HighlightTheme::Declarations HighlightTheme::parseDeclarations(const QString &block)
{
    Declarations d;
    // A later declaration of the same property in one block overwrites the earlier one.
    for (const QString &declaration : block.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        // "!important" is removed and gives no extra priority.
        const QString value = declaration.mid(colon + 1).remove(QStringLiteral("!important")).trimmed().toLower();
        if (property == u"color") {
            // Assigned even when unreadable, which sets an earlier colour in the same block back
            // to nothing.
            d.color = parseColor(value);
        } else if (property == u"background" || property == u"background-color") {
            // Kept only when the whole value is one colour, so a background with an image stays
            // unset.
            if (const auto color = parseColor(value))
                d.background = color;
        } else if (property == u"font-weight") {
            // "normal" or "400" give false, which sets the weight to Normal explicitly rather than
            // leaving it unset.
            d.bold = value == u"bold" || value == u"bolder" || value.toInt() >= 600;
        } else if (property == u"font-style") {
            d.italic = value == u"italic" || value == u"oblique";
        } else if (property == u"text-decoration" || property == u"text-decoration-line") {
            // Both flags come from one value, so "none" clears both.
            d.underline = value.contains(u"underline");
            d.strikeOut = value.contains(u"line-through");
        }
    }
    return d;
}

bool HighlightTheme::matches(const Rule &rule, const HighlightMarkup &markup, int scope) const
{
    // A negative scope stands for the code element, whose only class is the base one.
    auto matchesScope = [&](const QStringList &compound, int s) {
        const QStringList &classes = s < 0 ? QStringList{baseClass} : markup.scopes[s].classes;
        return std::all_of(compound.cbegin(), compound.cend(), [&](const QString &c) { return classes.contains(c); });
    };
    // The last compound must match the scope itself; each earlier compound must then match some
    // ancestor further out. For ".hljs .hljs-keyword" on a keyword scope whose parent is -1, the
    // walk reaches -1, which has "hljs", so it matches.
    if (!matchesScope(rule.compounds.last(), scope))
        return false;
    int s = scope;
    for (qsizetype k = rule.compounds.size() - 2; k >= 0; --k) {
        // Takes the nearest ancestor that matches each compound, stopping with false once past the
        // code element.
        do {
            if (s < 0)
                return false;
            s = markup.scopes[s].parent;
        } while (!matchesScope(rule.compounds[k], s));
    }
    return true;
}

QTextCharFormat HighlightTheme::format(const HighlightMarkup &markup, int scope) const
{
    QList<const Rule *> matching;
    for (const Rule &rule : m_rules) {
        // Text outside any scope matches no rule and gets only the foreground.
        if (scope >= 0 && matches(rule, markup, scope))
            matching.append(&rule);
    }
    // Ascending by specificity, then source order, so the strongest rule is applied last and wins.
    std::stable_sort(matching.begin(), matching.end(), [](const Rule *a, const Rule *b) {
        return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
    });
    QTextCharFormat format;
    if (m_foreground.isValid())
        format.setForeground(m_foreground);
    for (const Rule *rule : std::as_const(matching)) {
        const Declarations &d = rule->declarations;
        if (d.color) format.setForeground(*d.color);
        if (d.background) format.setBackground(*d.background);
        if (d.bold) format.setFontWeight(*d.bold ? QFont::Bold : QFont::Normal);
        if (d.italic) format.setFontItalic(*d.italic);
        if (d.underline) format.setFontUnderline(*d.underline);
        if (d.strikeOut) format.setFontStrikeOut(*d.strikeOut);
    }
    return format;
}

HighlightedCode HighlightTheme::apply(const HighlightMarkup &markup, const QFont &font) const
{
    HighlightedCode result;
    result.text = markup.text;
    // Scopes that come out alike (most nested scopes differ from their parent in nothing) share one format,
    // and neighbouring runs of one format are one range: the code is then inserted and shaped in fewer
    // pieces, and a cached result keeps fewer ranges.
    QHash<int, qsizetype> byScope; // index into distinct
    QList<QTextCharFormat> distinct;
    for (const HighlightMarkup::Run &run : markup.runs) {
        auto it = byScope.find(run.scope);
        if (it == byScope.end()) {
            QTextCharFormat f;
            // The font first, then the theme merged over it, so the theme's weight or style
            // overrides the font's.
            f.setFont(font);
            f.merge(format(markup, run.scope));
            qsizetype index = distinct.indexOf(f);
            if (index < 0) {
                index = distinct.size();
                distinct.append(f);
            }
            it = byScope.insert(run.scope, index);
        }
        const QTextCharFormat &f = distinct.at(*it);
        if (!result.formats.isEmpty()) {
            QTextLayout::FormatRange &last = result.formats.last();
            // Only touching runs of one format are joined: runs (0, 5) and (5, 3) become (0, 8).
            if (last.start + last.length == run.start && last.format == f) {
                last.length += run.length;
                continue;
            }
        }
        result.formats.append({run.start, run.length, f});
    }
    return result;
}
