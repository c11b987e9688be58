#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>

// The paces an answer streaming in is held to on its way from the network to the screen, named in this one
// place. Each does work that none of the others does:
// - readBufferBytes: the transfer pauses while this much of the answer waits to be read, so that a provider
//   faster than the window cannot make the client's buffers grow without end (ChatExchange);
// - the lines are cut and decoded in SliceScheduler's passes (ChatStream, its Stream work), readBytes taken
//   from the reply at a time; the slice is the scheduler's, under the one budget of each pass that all work
//   done in slices on the GUI thread shares;
// - writeInterval: what came is written into the conversation at most this often, and at the latest this
//   long after it came, whether more follows or not (ChatStreamingController): each write has every view of
//   the answer take its whole text again, a copy of it at least, so for a text of megabytes the interval
//   grows with its length (writeIntervalFor), and an answer of any length streams in time linear in it;
// - one parse in flight per Markdown view: newer text waits for it and coalesces (MarkdownParseJob);
// - the segments of a parse are made in SliceScheduler's passes (MarkdownView, its Segments work);
// - the window is drawn at most once per refresh of its screen (FramePacer).
namespace StreamingPace {
constexpr qint64 readBufferBytes = 1 << 20;
constexpr qint64 readBytes = 64 * 1024;
constexpr std::chrono::milliseconds writeInterval{50};
// Characters of text written per millisecond of interval: a text up to 2.5 million characters long is
// written every writeInterval, a longer one as often as this many go in a millisecond.
constexpr qint64 charactersPerIntervalMs = 50'000;

constexpr std::chrono::milliseconds writeIntervalFor(qint64 textLength)
{
    return std::max(writeInterval, std::chrono::milliseconds(textLength / charactersPerIntervalMs));
}
} // namespace StreamingPace
