#pragma once

#include "ui/text/PlainTextView.h"

// A message's raw text in the monospaced body font, with the matches of the find query marked: the
// other matches in the colours of a text selection, the current one in black on yellow.
class HighlightedText : public PlainTextView {
    Q_OBJECT
public:
    explicit HighlightedText(QWidget *parent = nullptr);

    // The monospaced system font at the body size.
    static QFont textFont();

    using PlainTextView::setMarks;
    // With an empty query nothing is marked; the current range is set apart only while this message
    // holds the current match.
    void setMarks(const QString &searchQuery, const QList<TextRange> &matchRanges, bool isCurrentMatch,
                  const std::optional<TextRange> &currentMatchRange);
};
