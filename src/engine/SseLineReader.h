#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Splits a server-sent-events body into lines as it arrives. Bytes are buffered across reads, so a
// line (or a UTF-8 sequence) split between two reads comes out whole. Lines end with LF or CRLF;
// the terminator is not part of the line.
class SseLineReader {
public:
    // A line may be this long at most; a server that sends more without a line end is broken or hostile.
    static constexpr qsizetype maxLineBytes = 8 * 1024 * 1024;

    void append(QByteArrayView data);

    // The next complete line, or nothing until more data arrives. The view stays valid until the
    // next append().
    std::optional<QByteArrayView> nextLine();

    // At the end of the body: the last line when it had no terminator, and the buffer is emptied.
    std::optional<QByteArray> takeRemainder();

    // True when the bytes received since the last line end exceed maxLineBytes.
    bool lineTooLong() const { return pendingBytes() > maxLineBytes; }

    // Bytes received but not yet returned as lines.
    qsizetype pendingBytes() const { return m_buffer.size() - m_position; }

private:
    QByteArray m_buffer;
    qsizetype m_position = 0; // start of the first line not yet returned
    qsizetype m_scanned = 0;  // bytes from m_position on known to hold no LF
};
