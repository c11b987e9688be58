#pragma once

#include "engine/ChatCompletionChunk.h"
#include "engine/ChatExchange.h"
#include "engine/SseLineReader.h"

#include <QDeadlineTimer>

// A streamed chat completion, started by OpenAIService::startStreamingChat().
//
// Signals, all on the main thread, after the call that created the stream has returned:
// - chunk() for every "data:" line of the answer, in order; a chunk may carry no content
//   (role-only and final chunks);
// - then exactly one of finished() (the body ended) or failed() (the request was refused, the
//   connection failed or timed out, a data line was not a chunk, or a line grew past
//   SseLineReader::maxLineBytes). A data line holding the provider's error object instead of a chunk
//   fails the stream with the provider's message. A body that ends without a single "data:" line is no
//   answer: it fails with what came instead (the provider's error object, a web page, a body that is
//   not events).
// abort() ends the stream at once and silently: no signal follows it, not even one already
// received from the network. Lines other than "data:" lines, and "data: [DONE]", yield nothing.
//
// Lines are handled a slice of SliceScheduler's passes at a time, so a fast provider never stalls the event
// loop.
class ChatStream : public ChatExchange {
    Q_OBJECT
public:
    explicit ChatStream(QObject *parent = nullptr);

Q_SIGNALS:
    void chunk(const ChatCompletionChunk &chunk);
    void finished();

protected:
    void bodyAvailable() override;

private:
    friend class OpenAIService;

    // Handles the lines that have arrived until the deadline (one at least); true once none is left for now.
    bool processLines(QDeadlineTimer deadline);
    // False when the stream is over (failed or aborted).
    bool handleLine(QByteArrayView line);
    // What came in place of events, for a body that held none.
    QString withoutEvents() const;

    SseLineReader m_reader;
    bool m_sawEvent = false;
    // The start of the body, kept until the first event, to say what came if none does.
    QByteArray m_start;
};
