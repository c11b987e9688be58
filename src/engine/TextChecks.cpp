#include "engine/TextChecks.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace {

// QChar::isSpace covers exactly White_Space: U+0009..U+000D, U+0085 and the separator categories.
bool isWhitespace(char32_t codePoint)
{
    return QChar::isSpace(codePoint);
}

char32_t codePointAt(QStringView text, qsizetype index)
{
    const QChar first = text[index];
    if (first.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[index + 1]);
    return first.unicode();
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

}

namespace TextChecks {

bool containsNonWhitespace(QStringView text)
{
    if (text.isEmpty())
        return false;
    if (!isWhitespace(codePointAt(text, 0)))
        return true;
    // A mark after a space belongs to the space's character: walk character boundaries.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype start = 0; start >= 0 && start < text.size(); start = finder.toNextBoundary()) {
        if (!isWhitespace(codePointAt(text, start)))
            return true;
    }
    return false;
}

bool hasAtLeastLineBreaks(QStringView text, qsizetype count)
{
    const qsizetype limit = qMax<qsizetype>(count, 1);
    // Line-break code points always start a character (grapheme rules break before controls and
    // separators), except LF right after CR, so a scan by code unit gives the count by character.
    qsizetype found = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        if (text[i] == u'\n' && i > 0 && text[i - 1] == u'\r')
            continue;
        if (++found == limit)
            return true;
    }
    return false;
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(u)) {
            bytes += 1; // a lone surrogate is written as '?'
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

QString leadingCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++characters == count)
            return text.left(finder.position());
    }
    return text;
}

bool hasMoreCharactersThan(QStringView text, qsizetype count)
{
    if (text.size() <= count)
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype characters = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++characters > count)
            return true;
    }
    return false;
}

}
