#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

// The head of an answer as curl hands it over, line by line: the status line and header lines of any
// interim 1xx answers, of the final answer and then the trailers of a chunked body. Kivo's limits are
// kept over all of them together: at most maxBytes in at most maxLines lines (real CDNs send a hundred
// and more header lines). The final head is checked before its body is read: a Content-Length that
// contradicts itself, or a transfer coding other than chunked (which curl alone would pass on
// undecoded, or read as an empty answer), fails the answer.
class ResponseHead {
public:
    static constexpr qint64 maxBytes = 64 * 1024;
    static constexpr int maxLines = 500;

    enum class Result { More, Complete, Failed };

    // One line with its line end. Complete once, with the empty line that ends the final head; Failed
    // with failure() set.
    Result take(QByteArrayView line);

    bool isComplete() const { return m_complete; }
    // The final answer's status; 0 until its head is complete.
    int status() const { return m_complete ? m_status : 0; }
    // The value of a header of the final answer, name compared case-insensitively, repeated ones
    // joined with ", "; null when absent.
    QByteArray header(QByteArrayView name) const;
    // The length the final head announces; -1 when none.
    qint64 contentLength() const { return m_contentLength; }
    QString failure() const { return m_failure; }

    static QString malformed();

private:
    Result fail(const QString &reason);
    Result completeHead();

    qint64 m_bytes = 0;
    int m_lines = 0;
    bool m_statusSeen = false;
    int m_status = 0;
    bool m_complete = false;
    qint64 m_contentLength = -1;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QString m_failure;
};
