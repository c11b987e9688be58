/*
 * Gives the text that one Markdown line shows once its markup is taken out, for a place in a
 * longer text. around finds the line holding the location, and kindOfLine decides from the fences
 * before it whether that line is code. wordsOf strips quote and list markers, headings, rules and
 * table pipes, and inlines removes escapes, code-span ticks, link targets, entities and paired
 * emphasis. Each kept character carries the source offset it came from, so a line longer than
 * lineLimit can be cut to start contextBefore words before the location.
 */
#include "ui/message/search/SpokenMarkdownLine.h"

#include <QList>

#include <algorithm>
#include <functional>
#include <optional>

namespace SpokenMarkdownLine {

namespace {

// The words kept, each with the offset in the line it came from, so that a long line can be cut around
// the place asked about.
struct Words {
    QString text;
    // Parallel to text: one entry per kept character, holding its offset in the line.
    QList<qsizetype> from;

    void add(QChar c, qsizetype at)
    {
        text.append(c);
        from.append(at);
    }
    // Every character of s gets the same offset, so a decoded or literal run points at where its
    // source starts.
    void add(const QString &s, qsizetype at)
    {
        for (const QChar c : s)
            add(c, at);
    }
};

bool isAsciiPunctuation(QChar c)
{
    // Only these characters can be escaped with a backslash; a backslash before anything else
    // stays as text.
    return QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype runOf(const QString &s, qsizetype at, qsizetype end, QChar c)
{
    // Length of the run of c starting at at and stopping at end; 0 when the character at at is not
    // c.
    qsizetype n = 0;
    while (at + n < end && s.at(at + n) == c)
        ++n;
    return n;
}

// The closing bracket that matches the opening one at open (escapes and nested pairs skipped), or -1.
qsizetype matching(const QString &s, qsizetype open, qsizetype end, QChar opening, QChar closing)
{
    // The first character is the opening one, so depth becomes 1; a backslash skips the character
    // after it, so an escaped closing bracket never ends the pair.
    int depth = 0;
    for (qsizetype i = open; i < end; ++i) {
        const QChar c = s.at(i);
        if (c == u'\\') {
            ++i;
        } else if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return i;
        }
    }
    return -1;
}

std::optional<QChar> entity(const QString &s, qsizetype at, qsizetype end, qsizetype *length)
{
    const qsizetype semicolon = s.indexOf(u';', at);
    // The ';' must lie within 10 characters of the '&'; otherwise the '&' stays as text.
    if (semicolon < 0 || semicolon >= end || semicolon - at > 10)
        return std::nullopt;
    const QString name = s.mid(at + 1, semicolon - at - 1);
    *length = semicolon - at + 1;
    static const QList<std::pair<QString, QChar>> named{
        {QStringLiteral("amp"), u'&'}, {QStringLiteral("lt"), u'<'},    {QStringLiteral("gt"), u'>'},
        {QStringLiteral("quot"), u'"'}, {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), u' '}};
    for (const auto &[key, value] : named) {
        if (name == key)
            return value;
    }
    // &#65; is read in base 10 and &#x41; in base 16; zero, values of 0x10000 or more and
    // surrogates give no character, so the '&' stays text.
    if (name.startsWith(u'#') && name.size() > 1) {
        bool ok = false;
        const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code < 0x10000 && !QChar::isSurrogate(char32_t(code)))
            return QChar(char16_t(code));
    }
    return std::nullopt;
}

// An autolink's address, shown as it is, between < and >.
bool isAutolink(const QString &inner)
{
    // A blank or a second '<' inside means no autolink, so <a b> stays as written.
    if (inner.isEmpty() || std::any_of(inner.cbegin(), inner.cend(), [](QChar c) { return c.isSpace() || c == u'<'; }))
        return false;
    const qsizetype colon = inner.indexOf(u':');
    // A scheme of 2 to 32 ASCII letters, digits, '+', '.' or '-' before the first colon makes a
    // URI autolink; without one, an '@' makes an email autolink.
    if (colon >= 2 && colon <= 32) {
        const QString scheme = inner.left(colon);
        return std::all_of(scheme.cbegin(), scheme.cend(),
                           [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'.' || c == u'-'); });
    }
    return inner.contains(u'@');
}

// A run of emphasis or strikethrough marks written out, which goes again once it finds its partner.
struct Mark {
    // An index into Words.text, not into the source line, because removals happen there.
    qsizetype at = 0; // in the words
    qsizetype length = 0;
    QChar c;
    bool opens = false;
    bool closes = false;
};

// Takes out the marks that pair up: a closing run with the nearest opening run of the same mark before it
// (strikethrough runs of the same length).
void dropPairedMarks(const QList<Mark> &marks, Words &out)
{
    // A stack of marks that may still open; paired collects both ends of each pair that is found.
    QList<qsizetype> open;
    QList<qsizetype> paired;
    for (qsizetype m = 0; m < marks.size(); ++m) {
        const Mark &mark = marks.at(m);
        bool matched = false;
        if (mark.closes) {
            for (qsizetype k = open.size() - 1; k >= 0; --k) {
                const Mark &opener = marks.at(open.at(k));
                // The stack is searched from the top, so the nearest opener of the same character
                // wins; openers above it are discarded by the resize.
                if (opener.c == mark.c && (mark.c != u'~' || opener.length == mark.length)) {
                    paired << open.at(k) << m;
                    open.resize(k);
                    matched = true;
                    break;
                }
            }
        }
        // A run that closed nothing may still open, but a ~ run longer than 2 never opens, so ~~~
        // stays as text.
        if (!matched && mark.opens && (mark.c != u'~' || mark.length <= 2))
            open.append(m);
    }
    // Marks were recorded in word order, so removing from the highest index down keeps the earlier
    // offsets valid: in **a**, the run at 3 goes first, then the one at 0, leaving a.
    std::sort(paired.begin(), paired.end(), std::greater<>());
    for (const qsizetype m : std::as_const(paired)) {
        out.text.remove(marks.at(m).at, marks.at(m).length);
        out.from.remove(marks.at(m).at, marks.at(m).length);
    }
}

void inlines(const QString &s, qsizetype begin, qsizetype end, Words &out)
{
    QList<Mark> marks;
    qsizetype i = begin;
    while (i < end) {
        const QChar c = s.at(i);
        if (c == u'\\' && i + 1 < end && isAsciiPunctuation(s.at(i + 1))) {
            out.add(s.at(i + 1), i + 1);
            i += 2;
            continue;
        }
        if (c == u'`') {
            const qsizetype ticks = runOf(s, i, end, c);
            qsizetype close = -1;
            // A code span closes at the next run of exactly as many backticks; runs of other
            // lengths are content, so ``a`b`` keeps a`b.
            for (qsizetype j = i + ticks; j < end;) {
                const qsizetype run = runOf(s, j, end, c);
                if (run == ticks) {
                    close = j;
                    break;
                }
                j += std::max<qsizetype>(run, 1);
            }
            // Backticks without a partner run stay as literal text.
            if (close < 0) {
                out.add(s.mid(i, ticks), i);
                i += ticks;
                continue;
            }
            qsizetype from = i + ticks;
            qsizetype to = close;
            // One space is stripped from each side only when both are present, so ` x ` gives x.
            if (to - from >= 2 && s.at(from) == u' ' && s.at(to - 1) == u' ')
                ++from, --to;
            for (qsizetype j = from; j < to; ++j)
                out.add(s.at(j), j);
            i = close + ticks;
            continue;
        }
        if (c == u'[' || (c == u'!' && i + 1 < end && s.at(i + 1) == u'[')) {
            const qsizetype open = c == u'!' ? i + 1 : i;
            const qsizetype labelEnd = matching(s, open, end, u'[', u']');
            // A '(' or '[' must follow the label for it to be a link; [text] on its own stays as
            // text.
            if (labelEnd > open && labelEnd + 1 < end) {
                const QChar after = s.at(labelEnd + 1);
                const qsizetype targetEnd = after == u'(' ? matching(s, labelEnd + 1, end, u'(', u')')
                                            : after == u'[' ? matching(s, labelEnd + 1, end, u'[', u']')
                                                            : -1;
                if (targetEnd > labelEnd) {
                    // The link's text (an image's description) stands for the whole link.
                    inlines(s, open + 1, labelEnd, out);
                    i = targetEnd + 1;
                    continue;
                }
            }
            // Not a link: only the '[' or '!' is kept and scanning resumes right after it, so
            // after '!' the '[' is tried again as a link.
            out.add(c, i);
            ++i;
            continue;
        }
        if (c == u'<') {
            const qsizetype close = s.indexOf(u'>', i + 1);
            // The '>' must lie within this range and the content must pass isAutolink; otherwise
            // the '<' falls through and is kept as text.
            if (close > i && close < end && isAutolink(s.mid(i + 1, close - i - 1))) {
                for (qsizetype j = i + 1; j < close; ++j)
                    out.add(s.at(j), j);
                i = close + 1;
                continue;
            }
        }
        if (c == u'&') {
            qsizetype length = 0;
            if (const std::optional<QChar> decoded = entity(s, i, end, &length)) {
                out.add(*decoded, i);
                i += length;
                continue;
            }
        }
        if (c == u'*' || c == u'_' || c == u'~') {
            // Emphasis and strikethrough marks lean on a word and come in pairs; a mark between blanks
            // (2 * 3), inside a word written with underscores (snake_case) or without a partner is text.
            const qsizetype run = runOf(s, i, end, c);
            const std::optional<QChar> before = i > begin ? std::optional(s.at(i - 1)) : std::nullopt;
            const std::optional<QChar> after = i + run < end ? std::optional(s.at(i + run)) : std::nullopt;
            // A missing neighbour at the range's edge counts as neither side, so a run at the
            // start cannot close and one at the end cannot open.
            bool opens = after && !after->isSpace();
            bool closes = before && !before->isSpace();
            if (c == u'_') {
                // An underscore run touching letters or digits on the outer side neither opens nor
                // closes, which keeps snake_case whole.
                opens = opens && !(before && before->isLetterOrNumber());
                closes = closes && !(after && after->isLetterOrNumber());
            }
            // Runs that can neither open nor close are never recorded and so remain text, as in 2
            // * 3.
            if (opens || closes)
                marks.append({out.text.size(), run, c, opens, closes});
            // The run is kept for now; dropPairedMarks removes it later only if it pairs.
            out.add(s.mid(i, run), i);
            i += run;
            continue;
        }
        out.add(c, i);
        ++i;
    }
    // Each call pairs only its own marks, so emphasis inside a link label pairs only within that
    // label.
    dropPairedMarks(marks, out);
}

// The start of what a line shows after its quote and list markers and its task box.
qsizetype afterContainers(const QString &line)
{
    // Each pass skips blanks and one marker; quotes repeat freely, so '> - [x] item' returns the
    // index of 'item', which is 8.
    qsizetype at = 0;
    for (;;) {
        qsizetype p = at;
        while (p < line.size() && isBlank(line.at(p)))
            ++p;
        if (p >= line.size())
            return p;
        const QChar c = line.at(p);
        if (c == u'>') {
            at = p + 1;
            continue;
        }
        const auto followedByBlank = [&line](qsizetype q) { return q >= line.size() || isBlank(line.at(q)); };
        if ((c == u'-' || c == u'*' || c == u'+') && followedByBlank(p + 1)) {
            at = p + 1;
        } else if (c.isDigit()) {
            qsizetype q = p;
            // At most 9 digits followed by '.' or ')' and a blank make a list marker; in "10
            // apples" the digits are content and their index is returned.
            while (q < line.size() && q - p < 9 && line.at(q).isDigit())
                ++q;
            if (q < line.size() && (line.at(q) == u'.' || line.at(q) == u')') && followedByBlank(q + 1))
                at = q + 1;
            else
                return p;
        } else {
            return p;
        }
        // A task box right after a list marker.
        qsizetype q = at;
        while (q < line.size() && isBlank(line.at(q)))
            ++q;
        if (q + 2 < line.size() && line.at(q) == u'[' && line.at(q + 2) == u']'
            && (line.at(q + 1) == u' ' || line.at(q + 1) == u'x' || line.at(q + 1) == u'X') && followedByBlank(q + 3))
            at = q + 3;
    }
}

// A line of three or more -, * or _ (blanks between allowed) is drawn as a rule.
bool isRule(const QString &line, qsizetype from)
{
    QChar mark;
    int count = 0;
    for (qsizetype i = from; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (isBlank(c))
            continue;
        if ((c != u'-' && c != u'*' && c != u'_') || (count > 0 && c != mark))
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

// The fence that a line opens or closes (after its containers): its mark and length, and where its
// information string starts.
struct Fence {
    QChar mark;
    qsizetype length = 0;
    qsizetype info = 0;
};

std::optional<Fence> fenceOf(const QString &line)
{
    qsizetype p = 0;
    // Only blanks and quote markers are skipped, so '> ```' still opens a fence.
    while (p < line.size() && (isBlank(line.at(p)) || line.at(p) == u'>'))
        ++p;
    if (p >= line.size() || (line.at(p) != u'`' && line.at(p) != u'~'))
        return std::nullopt;
    const QChar mark = line.at(p);
    const qsizetype length = runOf(line, p, line.size(), mark);
    // Fewer than three marks is no fence, and neither is a backtick fence followed by another
    // backtick on its line.
    if (length < 3 || (mark == u'`' && line.indexOf(u'`', p + length) >= 0))
        return std::nullopt;
    return Fence{mark, length, p + length};
}

enum class LineKind { Text, Code, OpeningFence, ClosingFence };

// Whether the line that starts at lineStart lies in a fenced code block, found by following the fences
// of the lines before it.
LineKind kindOfLine(const QString &text, qsizetype lineStart, std::optional<Fence> *openFence)
{
    std::optional<Fence> open;
    qsizetype start = 0;
    // Every line from the text's start up to lineStart is rescanned, so each call costs the length
    // of the text before the line.
    while (start <= lineStart) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, end - start);
        const std::optional<Fence> fence = fenceOf(line);
        const bool isThis = start == lineStart;
        if (!open) {
            if (fence) {
                if (isThis) {
                    *openFence = fence;
                    return LineKind::OpeningFence;
                }
                open = fence;
            }
        } else if (fence && fence->mark == open->mark && fence->length >= open->length
                   && line.mid(fence->info).trimmed().isEmpty()) {
            if (isThis)
                return LineKind::ClosingFence;
            open.reset();
        } else if (isThis) {
            return LineKind::Code;
        }
        start = end + 1;
    }
    // Reaching past lineStart means the line is outside every fence and is not a fence itself.
    return LineKind::Text;
}

Words wordsOf(const QString &line, LineKind kind, const std::optional<Fence> &fence)
{
    Words out;
    switch (kind) {
    case LineKind::Code:
        for (qsizetype i = 0; i < line.size(); ++i)
            out.add(line.at(i), i);
        return out;
    case LineKind::ClosingFence:
        return out;
    case LineKind::OpeningFence:
        // What shows of it is the code's language.
        for (qsizetype i = fence->info; i < line.size(); ++i)
            out.add(line.at(i), i);
        return out;
    case LineKind::Text:
        break;
    }
    qsizetype from = afterContainers(line);
    // A rule shows no text.
    if (isRule(line, from))
        return out;
    qsizetype to = line.size();
    const qsizetype hashes = runOf(line, from, to, u'#');
    // One to six '#' followed by a blank or the line's end make a heading; #tag and seven hashes
    // stay as text.
    if (hashes >= 1 && hashes <= 6 && (from + hashes == to || isBlank(line.at(from + hashes)))) {
        from += hashes;
        // The closing signs of a heading go too.
        qsizetype end = to;
        while (end > from && isBlank(line.at(end - 1)))
            --end;
        qsizetype closing = end;
        while (closing > from && line.at(closing - 1) == u'#')
            --closing;
        // Trailing '#'s are dropped only after a blank or when nothing else is left: '## A ##'
        // keeps ' A ', while '## C#' keeps ' C#'.
        if (closing < end && (closing == from || isBlank(line.at(closing - 1))))
            to = closing;
    }
    if (from < to && line.at(from) == u'|') {
        // A table row: its cells one after the other; the row under the header, all dashes, shows nothing.
        const QString row = line.mid(from, to - from);
        // Example: |---|:--:| holds only pipes, dashes, colons and blanks, so it shows nothing.
        if (std::all_of(row.cbegin(), row.cend(), [](QChar c) { return c == u'|' || c == u'-' || c == u':' || isBlank(c); }))
            return out;
        qsizetype cell = from + 1;
        for (qsizetype i = cell; i <= to; ++i) {
            // An escaped '|' does not split the cell; inlines later turns it into a plain '|'.
            if (i < to && line.at(i) == u'\\') {
                ++i;
                continue;
            }
            if (i == to || line.at(i) == u'|') {
                inlines(line, cell, i, out);
                // The separating space takes the pipe's offset, so the offsets in from keep
                // rising.
                out.add(u' ', i);
                cell = i + 1;
            }
        }
        return out;
    }
    inlines(line, from, to, out);
    return out;
}

}

QString around(const QString &text, qsizetype location)
{
    // A location outside the text is clamped to 0 or to the text's end.
    location = std::clamp<qsizetype>(location, 0, text.size());
    // When no '\n' comes before the location, lastIndexOf gives -1 and the line starts at 0; a
    // location just after a '\n' starts the next line.
    const qsizetype start = location > 0 ? text.lastIndexOf(u'\n', location - 1) + 1 : 0;
    // A location sitting on a '\n' belongs to the line that the '\n' ends.
    qsizetype end = text.indexOf(u'\n', location);
    if (end < 0)
        end = text.size();
    const QString line = text.mid(start, end - start);
    std::optional<Fence> fence;
    const LineKind kind = kindOfLine(text, start, &fence);
    const Words words = wordsOf(line, kind, fence);

    qsizetype from = 0;
    qsizetype length = words.text.size();
    if (length > lineLimit) {
        // The first word kept at or after the place.
        const qsizetype place = location - start;
        // Words are added left to right, so the offsets in from never decrease, which
        // std::lower_bound needs.
        const auto at = std::lower_bound(words.from.cbegin(), words.from.cend(), place);
        const qsizetype index = at - words.from.cbegin();
        from = std::max<qsizetype>(0, index - contextBefore);
        // The window starts contextBefore words before the place (never before 0) and holds at
        // most lineLimit characters, fewer near the end.
        length = std::min(lineLimit, words.text.size() - from);
    }
    // simplified collapses the blanks left by cells, markers and headings into single spaces and
    // trims both ends.
    return words.text.mid(from, length).simplified();
}

}
