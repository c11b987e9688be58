#pragma once

#include "ui/message/markdown/MarkdownDocument.h"
#include "ui/message/markdown/MarkdownTheme.h"

#include <QFont>

class QPainter;

// Draws a list item's marker (hollow circle, number or task box) right-aligned at `right`,
// on a first line with the given baseline.
class MarkdownMarkerPainter {
public:
    MarkdownMarkerPainter() = delete;

    static void draw(QPainter &p, const MarkdownDocument::Container &item, qreal right, qreal baseline,
                     const QFont &font, const MarkdownTheme &theme);
};
