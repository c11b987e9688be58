#pragma once

#include <QString>
#include <QStringView>

// Checks and cuts of message text, by user-perceived characters (grapheme clusters).
namespace TextChecks {

// True as soon as one character is not whitespace: a character is whitespace when its first
// code point has the Unicode White_Space property. False for an empty text.
bool containsNonWhitespace(QStringView text);

// True when text holds at least max(count, 1) line breaks: characters starting with U+000A..U+000D,
// U+0085, U+2028 or U+2029, where CR LF is one character. Stops at the limit.
bool hasAtLeastLineBreaks(QStringView text, qsizetype count);

// Length of text in UTF-8 bytes, as QString::toUtf8 would encode it, without building the bytes.
qsizetype utf8Length(QStringView text);

// The first count characters of text (all of it when it is shorter); empty when count <= 0.
QString leadingCharacters(const QString &text, qsizetype count);

// True when text holds more than count characters. Stops counting at the limit.
bool hasMoreCharactersThan(QStringView text, qsizetype count);

}
