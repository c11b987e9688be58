#include "engine/FoldedText.h"

#include <QChar>

#include <algorithm>

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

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
    if (isAscii(text)) {
        m_folded = text;
        return;
    }
    m_identity = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        codePointAt(text, i, &i);
        qsizetype next = i;
        while (i < text.size() && QChar::combiningClass(codePointAt(text, i, &next)) != 0)
            i = next;
        m_starts.append(start);
        m_foldedStarts.append(m_folded.size());
        m_folded += text.mid(start, i - start).normalized(QString::NormalizationForm_D);
    }
    m_starts.append(text.size());
    m_foldedStarts.append(m_folded.size());
}

QString FoldedText::foldQuery(const QString &query)
{
    return query.toLower().normalized(QString::NormalizationForm_D);
}

QList<TextRange> FoldedText::find(const QString &foldedQuery) const
{
    QList<TextRange> ranges;
    if (foldedQuery.isEmpty() || m_length == 0)
        return ranges;
    qsizetype from = 0;
    while (from < m_folded.size()) {
        const qsizetype found = m_folded.indexOf(foldedQuery, from);
        if (found < 0)
            break;
        const qsizetype end = found + foldedQuery.size();
        if (!isBoundary(found) || !isBoundary(end)) {
            from = found + 1;
            continue;
        }
        const qsizetype location = originalPosition(found);
        ranges.append({location, originalPosition(end) - location});
        from = end;
    }
    return ranges;
}

bool FoldedText::isBoundary(qsizetype foldedPosition) const
{
    return m_identity || std::binary_search(m_foldedStarts.begin(), m_foldedStarts.end(), foldedPosition);
}

qsizetype FoldedText::originalPosition(qsizetype foldedPosition) const
{
    if (m_identity)
        return foldedPosition;
    const auto it = std::lower_bound(m_foldedStarts.begin(), m_foldedStarts.end(), foldedPosition);
    return m_starts.at(it - m_foldedStarts.begin());
}
