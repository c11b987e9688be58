/*
 * Keeps one growing buffer with a read position: append() adds bytes, nextLine() returns views up
 * to each LF and moves past it, and takeRemainder() hands back what is left and resets all three
 * fields.
 */
#include "engine/SseLineReader.h"

namespace {
QByteArrayView withoutCarriageReturn(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}
}

void SseLineReader::append(QByteArrayView data)
{
    // Drop consumed bytes once they make up most of the buffer, so that compaction stays linear.
    if (m_position > 0 && m_position * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    m_buffer.append(data);
}

std::optional<QByteArrayView> SseLineReader::nextLine()
{
    const qsizetype end = m_buffer.indexOf('\n', m_position + m_scanned);
    if (end < 0) {
        // Next time only the bytes appended after these are searched; for example, "cd" pending
        // with no LF sets this to 2.
        m_scanned = pendingBytes();
        return std::nullopt;
    }
    const QByteArrayView line(m_buffer.constData() + m_position, end - m_position);
    m_position = end + 1;
    m_scanned = 0;
    return withoutCarriageReturn(line);
}

std::optional<QByteArray> SseLineReader::takeRemainder()
{
    std::optional<QByteArray> rest;
    if (pendingBytes() > 0)
        rest = withoutCarriageReturn(QByteArrayView(m_buffer).sliced(m_position)).toByteArray();
    m_buffer.clear();
    m_position = 0;
    m_scanned = 0;
    return rest;
}
