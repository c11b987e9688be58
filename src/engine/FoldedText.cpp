/*
 * Builds a searchable copy of a lowercased text in which only the stretches holding non-ASCII
 * characters are replaced by their canonical decomposition (NFD), then finds a folded query in
 * that copy and maps each hit back to positions in the text. The constructor records each
 * stretch's bounds in both strings and the start of every segment (a base character with its
 * combining marks), all in ascending order. find relies on runAt, isBoundary and originalPosition,
 * which binary-search those sorted lists. A match is kept only when both of its ends fall on a
 * segment start or outside every run, so it never cuts a decomposed character.
 */
#include "engine/FoldedText.h"

#include <QChar>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// Index of the first code unit at or after from that is not ASCII, or text.size() when there is
// none.
qsizetype nextNonAscii(const QString &text, qsizetype from)
{
    const auto found = std::find_if(text.begin() + from, text.end(), [](QChar c) { return c.unicode() >= 0x80; });
    return found - text.begin();
}

// Joins a valid surrogate pair into one code point; *next gets i + 2 for a pair and i + 1
// otherwise, a lone surrogate included.
char32_t codePointAt(const QString &text, qsizetype i, qsizetype *next)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *next = i + 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *next = i + 1;
    return c.unicode();
}

}

FoldedText::FoldedText(const QString &text)
    : m_length(text.size())
{
    qsizetype i = nextNonAscii(text, 0);
    // NFD leaves all-ASCII text unchanged, so the folded text is the text itself, there are no
    // runs, and find maps positions one to one.
    if (i == text.size()) {
        m_folded = text;
        return;
    }
    m_folded.reserve(text.size());
    qsizetype copied = 0;
    while (i < text.size()) {
        qsizetype next = i;
        // A combining mark belongs to the (ASCII) character before it.
        const qsizetype start = i > copied && QChar::combiningClass(codePointAt(text, i, &next)) != 0 ? i - 1 : i;
        m_folded += QStringView(text).mid(copied, start - copied);
        // The run's folded start is where its first decomposed segment begins in m_folded.
        Run run{start, start, m_folded.size(), 0};
        qsizetype at = start;
        // The first segment is always taken, even when its base is ASCII; the run then extends
        // over consecutive non-ASCII segments.
        while (at < text.size() && (at == start || text.at(at).unicode() >= 0x80)) {
            const qsizetype segment = at;
            codePointAt(text, at, &at);
            // Every following combining mark joins the same segment.
            while (at < text.size() && QChar::combiningClass(codePointAt(text, at, &next)) != 0)
                at = next;
            m_starts.append(segment);
            m_foldedStarts.append(m_folded.size());
            // Each segment is decomposed on its own, so its folded start can be recorded and
            // mapped back exactly.
            m_folded += text.mid(segment, at - segment).normalized(QString::NormalizationForm_D);
        }
        run.end = at;
        run.foldedEnd = m_folded.size();
        m_runs.append(run);
        copied = at;
        i = nextNonAscii(text, at);
    }
    // Copies the ASCII text after the last run.
    m_folded += QStringView(text).mid(copied);
}

QString FoldedText::foldQuery(const QString &query)
{
    return query.toLower().normalized(QString::NormalizationForm_D);
}

QList<TextRange> FoldedText::find(const QString &foldedQuery) const
{
    // An empty query would match at every position, so it finds nothing.
    if (foldedQuery.isEmpty() || m_length == 0)
        return {};
    // Gathered on the stack and handed out at their own size: a short query finds a long message's
    // matches by the hundred, and a list grown one match at a time was reallocated again and again for
    // every message of the search.
    QVarLengthArray<TextRange, 128> ranges;
    qsizetype from = 0;
    while (from < m_folded.size()) {
        const qsizetype found = m_folded.indexOf(foldedQuery, from);
        if (found < 0)
            break;
        const qsizetype end = found + foldedQuery.size();
        // A hit that starts or ends inside a segment's decomposition is skipped, and the search
        // retries one code unit further rather than past the hit.
        if (!isBoundary(found) || !isBoundary(end)) {
            from = found + 1;
            continue;
        }
        const qsizetype location = originalPosition(found);
        ranges.append({location, originalPosition(end) - location});
        // Resuming at the end of the match keeps matches from overlapping.
        from = end;
    }
    return QList<TextRange>(ranges.cbegin(), ranges.cend());
}

const FoldedText::Run *FoldedText::runAt(qsizetype foldedPosition) const
{
    // The last run starting at or before the position.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), foldedPosition,
                                        [](qsizetype position, const Run &run) { return position < run.foldedStart; });
    // nullptr when the position lies before the first run.
    return after == m_runs.begin() ? nullptr : &*(after - 1);
}

bool FoldedText::isBoundary(qsizetype foldedPosition) const
{
    const Run *run = runAt(foldedPosition);
    // Positions before, between or after runs, a run's end included, are always boundaries.
    if (!run || foldedPosition >= run->foldedEnd)
        return true;
    return std::binary_search(m_foldedStarts.begin(), m_foldedStarts.end(), foldedPosition);
}

qsizetype FoldedText::originalPosition(qsizetype foldedPosition) const
{
    const Run *run = runAt(foldedPosition);
    if (!run)
        return foldedPosition;
    // Past a run the offset shifts by the run's length difference: with end 5 and foldedEnd 6,
    // folded position 8 maps to 7.
    if (foldedPosition >= run->foldedEnd)
        return run->end + (foldedPosition - run->foldedEnd);
    // isBoundary has already put the position on a segment start, so lower_bound lands on it
    // exactly.
    const auto it = std::lower_bound(m_foldedStarts.begin(), m_foldedStarts.end(), foldedPosition);
    return m_starts.at(it - m_foldedStarts.begin());
}
