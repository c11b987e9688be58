/*
 * Sets a monospaced font on a PlainTextView and turns the find state into marks for it.
 */
#include "ui/message/search/HighlightedText.h"

#include "ui/design/DesignSystem.h"

#include <QFontDatabase>

HighlightedText::HighlightedText(QWidget *parent)
    : PlainTextView(parent)
{
    setFont(textFont());
}

QFont HighlightedText::textFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the pixel size comes from the body font, so the fixed-pitch family stays.
    font.setPixelSize(DesignSystem::bodyFont().pixelSize());
    return font;
}

void HighlightedText::setMarks(const QString &searchQuery, const QList<TextRange> &matchRanges, bool isCurrentMatch,
                               const std::optional<TextRange> &currentMatchRange)
{
    if (searchQuery.isEmpty())
        return clearMarks();
    setMarks(matchRanges, isCurrentMatch ? currentMatchRange : std::nullopt);
}
