/*
 * Turns a notification carrying a SearchMatchScrollInfo into a scroll of the proxy.
 * monospacedAdvance measures one character of the message font. anchorFor turns the match's offset
 * into an estimated wrapped line, then into a relative point of the row, and falls back to
 * ScrollProxy::centre whenever an input is missing or out of range. estimateLineCount counts the
 * lines both for the text before the match and for the whole message.
 */
#include "ui/message/search/SearchMatchScroller.h"

#include "engine/Notification.h"
#include "ui/message/search/HighlightedText.h"
#include "ui/message/search/ScrollProxy.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>

void SearchMatchScroller::handleScrollToSearchMatch(const Notification &notification, ScrollProxy &proxy)
{
    // The payload's metatype is checked before value<>(), so a notification with any other object
    // scrolls nothing.
    if (notification.object.metaType() != QMetaType::fromType<SearchMatchScrollInfo>())
        return;
    const auto info = notification.object.value<SearchMatchScrollInfo>();
    proxy.scrollTo(info.messageId, anchorFor(info, monospacedAdvance()));
}

qreal SearchMatchScroller::monospacedAdvance()
{
    const QFontMetricsF metrics(HighlightedText::textFont());
    return metrics.inFont(u'm') ? metrics.horizontalAdvance(u'm') : 0;
}

QPointF SearchMatchScroller::anchorFor(const SearchMatchScrollInfo &info, qreal characterAdvance)
{
    if (info.useFallbackPositioning || !(characterAdvance > 0))
        return ScrollProxy::centre;
    int charactersPerLine = int(info.containerWidth / characterAdvance);
    if (charactersPerLine < 2)
        charactersPerLine = 1;
    const qsizetype location = info.matchRange.location;
    if (location < 0 || location > info.messageContent.size())
        return ScrollProxy::centre;
    const int matchLine = estimateLineCount(QStringView(info.messageContent).left(location), charactersPerLine);
    const int totalLines = estimateLineCount(info.messageContent, charactersPerLine);
    if (matchLine < 0 || totalLines <= 0 || info.containerWidth <= 0 || matchLine >= totalLines)
        return ScrollProxy::centre;
    if (info.viewportHeight <= 0 || totalLines < 2)
        return ScrollProxy::centre;
    // Lines on screen come from the viewport height at a fixed lineHeight of 20, so a 100-high
    // viewport shows 5 lines.
    int visibleLines = int(info.viewportHeight / lineHeight);
    if (visibleLines < 1)
        visibleLines = 1;
    else if (visibleLines >= totalLines)
        return ScrollProxy::centre;
    if (double(visibleLines) >= double(totalLines - matchLine))
        return ScrollProxy::bottom;
    if (double(visibleLines) >= double(matchLine))
        return ScrollProxy::top;
    const double y = (matchLine - 0.25 * visibleLines) / totalLines;
    return {0.5, std::clamp(y, 0.1, 0.9)};
}

int SearchMatchScroller::estimateLineCount(QStringView text, int charactersPerLine)
{
    if (text.isEmpty())
        return 0;
    if (charactersPerLine < 1)
        return 1;
    // Only full lines count: 120 graphemes at width 50 give 2, because the partial last line adds
    // nothing.
    const int width = std::clamp(charactersPerLine, 10, 1000);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    int run = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // toNextBoundary gives -1 once no boundary is left; taking the text's end instead ends the
        // loop rather than moving backwards.
        if (end <= start)
            end = text.size();
        if (end - start == 1 && text[start] == u'\n') {
            ++count;
            run = 0;
        } else if (++run == width) {
            ++count;
            run = 0;
        }
        start = end;
    }
    return count == 0 ? 1 : count;
}
