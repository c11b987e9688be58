/*
 * Paints one list marker right-aligned at a given x, centred on the middle of the font's x-height
 * above the baseline. Bullets and task boxes are system images sized from the font's pixel size;
 * ordered items draw their number and a dot as text.
 */
#include "ui/message/markdown/MarkdownMarkerPainter.h"

#include "ui/design/SystemImage.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using Doc = MarkdownDocument;

void MarkdownMarkerPainter::draw(QPainter &p, const Doc::Container &item, qreal right, qreal baseline,
                                 const QFont &font, const MarkdownTheme &theme)
{
    const QFontMetricsF metrics(font);
    // QFontInfo gives the pixel size actually used, even for a font set in points.
    const qreal em = QFontInfo(font).pixelSize();
    // Markers sit at half the x-height above the baseline, level with the lowercase letters.
    const qreal middle = baseline - metrics.xHeight() / 2;
    // Antialiasing, font and pen stay inside save/restore, so the caller's painter is left as it
    // was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    switch (item.marker) {
    case Doc::ListMarker::Bullet: {
        // Rounded to whole pixels; with em 16, 7.2 becomes 7.
        const qreal size = std::round(em * 0.45);
        SystemImage::paint(p, QRectF(right - size, middle - size / 2, size, size), QStringLiteral("circle"), size, theme.text);
        break;
    }
    case Doc::ListMarker::Ordered: {
        const QString label = QString::number(item.number) + u'.';
        p.setPen(theme.text);
        // The label's advance is subtracted, so "9." and "12." both end at right.
        p.drawText(QPointF(right - metrics.horizontalAdvance(label), baseline), label);
        break;
    }
    case Doc::ListMarker::TaskOpen:
    case Doc::ListMarker::TaskDone: {
        // With em 16, 13.6 rounds to 14.
        const qreal size = std::round(em * 0.85);
        const QString symbol = item.marker == Doc::ListMarker::TaskDone ? QStringLiteral("checkmark.square.fill")
                                                                        : QStringLiteral("square");
        SystemImage::paint(p, QRectF(right - size, middle - size / 2, size, size), symbol, size, theme.taskMarker);
        break;
    }
    }
    p.restore();
}
