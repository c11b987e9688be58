/*
 * Parses highlight.js's span-only HTML in a single pass. A span opens a scope whose parent is the
 * current one, and a closing tag returns to that parent. Text between tags is appended with its
 * entities decoded. Every tag ends the current run, so each run has one scope. For example, <span
 * class="a">x</span>y gives text "xy", one scope with classes [a] and parent -1, and the runs
 * {0,1,0} and {1,1,-1}.
 */
#include "ui/highlight/HighlightMarkup.h"

namespace {

const QString spanOpen = QStringLiteral("<span class=\"");
const QString spanClose = QStringLiteral("</span>");

std::optional<QChar> entity(QStringView name)
{
    // Only these entity names are known; any other makes fromHtml give nothing.
    if (name == u"amp") return QChar(u'&');
    if (name == u"lt") return QChar(u'<');
    if (name == u"gt") return QChar(u'>');
    if (name == u"quot") return QChar(u'"');
    if (name == u"#x27" || name == u"#39") return QChar(u'\'');
    return std::nullopt;
}

} // namespace

std::optional<HighlightMarkup> HighlightMarkup::fromHtml(const QString &html)
{
    HighlightMarkup markup;
    markup.text.reserve(html.size());
    int current = -1;
    int runStart = 0;
    auto closeRun = [&] {
        const int length = int(markup.text.size()) - runStart;
        // Runs of no length are dropped, such as between two adjacent tags.
        if (length > 0)
            markup.runs.append({runStart, length, current});
        runStart = int(markup.text.size());
    };
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'<') {
            closeRun();
            if (QStringView(html).mid(i).startsWith(spanClose)) {
                // A closing tag with no open span makes the input invalid.
                if (current < 0)
                    return std::nullopt;
                current = markup.scopes[current].parent;
                i += spanClose.size();
            } else if (QStringView(html).mid(i).startsWith(spanOpen)) {
                // The class list runs up to the next quote followed by '>', and spaces split it,
                // with empty parts skipped.
                const qsizetype end = html.indexOf(QStringLiteral("\">"), i + spanOpen.size());
                if (end < 0)
                    return std::nullopt;
                const QString classes = html.mid(i + spanOpen.size(), end - i - spanOpen.size());
                markup.scopes.append({classes.split(u' ', Qt::SkipEmptyParts), current});
                current = int(markup.scopes.size()) - 1;
                i = end + 2;
            } else {
                return std::nullopt;
            }
        } else if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i);
            // An '&' with no ';' after it, or with an unknown name, gives nothing.
            const auto decoded = end < 0 ? std::nullopt : entity(QStringView(html).mid(i + 1, end - i - 1));
            if (!decoded)
                return std::nullopt;
            markup.text += *decoded;
            i = end + 1;
        } else {
            markup.text += c;
            ++i;
        }
    }
    closeRun();
    // A span still open at the end makes the input invalid.
    if (current != -1)
        return std::nullopt;
    return markup;
}
