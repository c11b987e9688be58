#pragma once

#include "engine/SearchMatchScrollInfo.h"

#include <QPointF>
#include <QStringView>

#include <optional>

struct Notification;
class ScrollProxy;

// The receiving end of "ScrollToSearchMatch": estimates on which wrapped line of its message a match
// lies, from the text and the width of a monospaced character alone, and picks the point of the
// message's row to bring into view: the top for a match in the first screenful, the bottom for one
// in the last, a point in between otherwise, the centre when the message fits or nothing is known.
class SearchMatchScroller {
public:
    SearchMatchScroller() = delete;

    static constexpr qreal lineHeight = 20;

    // Scrolls proxy to the message the notification names; nothing unless its object is a
    // SearchMatchScrollInfo.
    static void handleScrollToSearchMatch(const Notification &notification, ScrollProxy &proxy);
    // The anchor for info, given the advance width of one monospaced character.
    static QPointF anchorFor(const SearchMatchScrollInfo &info, qreal characterAdvance);
    // The advance of "m" in the font message text is drawn with; 0 when it has none.
    static qreal monospacedAdvance();
    // Lines of text at charactersPerLine: line feeds and wraps counted, at least 1 unless empty.
    static int estimateLineCount(QStringView text, int charactersPerLine);
};
