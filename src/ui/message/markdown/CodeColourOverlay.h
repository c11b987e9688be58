#pragma once

#include "ui/highlight/HighlightedCode.h"

#include <QBrush>
#include <QGlyphRun>
#include <QList>
#include <QPalette>
#include <QTextLayout>

#include <optional>

class QPainter;
class QTextDocument;

// Syntax colours painted over code laid out plain, so that colouring code never lays it out again: each
// line's glyphs drawn as laid out, run by run in their colours, the selection drawn over them. Bold or
// italic stretches that take as much room as the plain text (a monospaced font's styles do) are shaped
// on their own, line by line, and drawn in their place.
class CodeColourOverlay {
public:
    // What a code pane shows of its selection and caret while painting.
    struct Selection {
        int start = 0;
        int end = 0;
        int caret = -1; // -1 while the keyboard is elsewhere
        QPalette::ColorGroup group = QPalette::Active;
    };

    // The font the code's plain text is laid out in, when its formats differ from it in colours, lines,
    // weight and slant alone: the font laid out already when it is such a font (always, when there are no
    // formats), else the lightest upright of theirs. None when they differ in more (another family or size).
    static std::optional<QFont> plainShape(const HighlightedCode &code, const QFont &laidOut);
    // Whether bold or italic stretches could take another place alone than within their line: a tab's stop
    // depends on the whole line, and right-to-left text is ordered with the line around it. Code without
    // such stretches draws every colour in the plain lines, right-to-left text too.
    static bool styledNeedLine(const HighlightedCode &code, const QFont &plainFont);

    // Takes formats as the colours of text, laid out plain in plainFont in document. False, with no
    // colours kept, when a bold or italic stretch shaped alone takes another width than the plain text.
    bool take(const QList<QTextLayout::FormatRange> &formats, const QTextDocument &document, const QString &text,
              const QFont &plainFont);
    void clear();
    bool isEmpty() const { return m_colours.isEmpty(); }
    // The brush of the character at offset; none where it is plain.
    QBrush brushAt(int offset) const;

    // The lines of document within clip, plain text in palette's text colour.
    void paint(QPainter &p, const QTextDocument &document, const QString &text, const QRect &clip,
               const QPalette &palette, const Selection &selection) const;

private:
    // A bold or italic stretch of one line, shaped in its own font: its glyphs placed in its block.
    struct StyledRun {
        int start;
        QList<QGlyphRun> glyphs;
    };

    // The colours by offset; empty when plain.
    QList<QTextLayout::FormatRange> m_colours;
    // The stretches of m_colours in bold or italic, by offset.
    QList<StyledRun> m_styled;
};
