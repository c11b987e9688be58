#pragma once

#include <QString>

// The line of a Markdown text around a place in it, as words a screen reader can say: what the rendered
// text shows of it, without the markup (list and quote markers, heading signs, emphasis, code ticks,
// escapes) and with a link's text in place of the link and its address. A line inside a fenced code block
// is said as it stands, since code is shown as written. Long lines are cut around the place.
namespace SpokenMarkdownLine {

// How much of a long line is said, and how much of it before the place.
constexpr qsizetype lineLimit = 160;
constexpr qsizetype contextBefore = 60;

// The words of the line of text that holds location (a UTF-16 offset; the end of the text counts), with
// runs of white space made one blank.
QString around(const QString &text, qsizetype location);

}
