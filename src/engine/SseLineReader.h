#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Splits a server-sent-events body into lines as it arrives. Bytes are buffered across reads, so a
// line (or a UTF-8 sequence) split between two reads comes out whole. Lines end with LF or CRLF;
// the terminator is not part of the line.
class SseLineReader {
public:
    void append(QByteArrayView data);

    // The next complete line, or nothing until more data arrives. The view stays valid until the
    // next append().
    std::optional<QByteArrayView> nextLine();

    // At the end of the body: the last line when it had no terminator, and the buffer is emptied.
    std::optional<QByteArray> takeRemainder();

    // Bytes received but not yet returned as lines.
    qsizetype pendingBytes() const { return m_buffer.size() - m_position; }

private:
    QByteArray m_buffer;
    qsizetype m_position = 0; // start of the first line not yet returned
    qsizetype m_scanned = 0;  // bytes from m_position on known to hold no LF
};
