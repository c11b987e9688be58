/*
 * Draws the tile of one captured text. The constructor cuts the text to its first previewLength
 * characters and turns every line end into a line separator. paintBody lays that copy out again on
 * each paint, inside the tile's text area. makePopover hands the whole captured text to a
 * TextPreviewPopover.
 */
#include "ui/attachments/TextPreviewCell.h"

#include "engine/TextChecks.h"
#include "ui/attachments/TextPreviewPopover.h"
#include "ui/design/DesignSystem.h"

#include <QPainter>
#include <QTextLayout>

namespace {
constexpr qreal textPadding = 4;
constexpr int textFontSize = 9;
}

TextPreviewCell::TextPreviewCell(const CapturedText &capturedText, Removal removal, QWidget *parent)
    : AttachmentTile({capturedText.sourceApp, capturedText.bundleIdentifier, QStringLiteral("doc.text"), true},
                     removal, parent)
    , m_capturedText(capturedText)
    , m_previewText(TextChecks::leadingCharacters(capturedText.text, previewLength))
    , m_drawnText(m_previewText)
{
    // A text layout breaks lines only at line separators: every line end of the text becomes one.
    m_drawnText.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    // This runs after the "\r\n" pass, so a Windows line end gives one separator and not two.
    m_drawnText.replace(u'\r', QChar::LineSeparator);
    m_drawnText.replace(u'\n', QChar::LineSeparator);
    setAccessibleName(QStringLiteral("Text from ") + capturedText.sourceApp);
}

void TextPreviewCell::paintBody(QPainter &painter, const QRectF &rect)
{
    // The text area is the top of the body, at most textAreaMaxHeight (60) tall; anything taller
    // than that stays blank below the text.
    const QRectF area(rect.left(), rect.top(), rect.width(), qMin<qreal>(rect.height(), textAreaMaxHeight));
    const QRectF textRect = area.adjusted(textPadding, textPadding, -textPadding, -textPadding);
    QTextLayout layout(m_drawnText, DesignSystem::systemFont(textFontSize));
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Lines are made only while the next one starts inside the padded rect, so the last one may
    // run past its bottom. With the rect 52 tall and 16-point lines, lines start at 0, 16, 32 and
    // 48, and the fourth is cut by the clip.
    while (y < textRect.height()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    painter.save();
    // The clip is the unpadded area, intersected with any clip already set: a partly drawn last
    // line may reach into the bottom padding but no further. save and restore keep the clip and
    // pen from reaching later drawing.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(DesignSystem::Colors::primary.resolve());
    layout.draw(&painter, textRect.topLeft());
    painter.restore();
}

AttachmentPopover *TextPreviewCell::makePopover()
{
    return new TextPreviewPopover(this, m_capturedText);
}
