/*
 * Parses a response head line by line as curl hands it over, enforcing byte and line limits across
 * interim answers and trailers. take() accepts the status line, header lines and folded
 * continuations, and the blank line calls completeHead(). completeHead() skips 1xx answers and
 * then accepts only a body framed by a single chunked Transfer-Encoding or by a valid
 * Content-Length. After that, further lines are only counted. header() joins repeated fields with
 * commas.
 */
#include "platform/network/ResponseHead.h"

#include <QStringList>

#include <algorithm>

namespace {

// A Content-Length value: one number, or the same number repeated in a list; -1 when invalid.
qint64 lengthValue(const QByteArray &value)
{
    // For example, "42, 42" gives 42, while "42, 43" or "4a" gives -1. At most 18 digits are
    // allowed, so the value always fits in a qint64.
    qint64 length = -1;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 18
            || !std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        const qint64 number = digits.toLongLong();
        if (length >= 0 && number != length)
            return -1;
        length = number;
    }
    return length;
}

}

QString ResponseHead::malformed()
{
    return QStringLiteral("The server's answer is not valid HTTP.");
}

ResponseHead::Result ResponseHead::fail(const QString &reason)
{
    m_failure = reason;
    return Result::Failed;
}

ResponseHead::Result ResponseHead::take(QByteArrayView line)
{
    // Counted before the line ending is stripped, so CR LF counts toward maxBytes.
    m_bytes += line.size();
    if (m_bytes > maxBytes)
        return fail(QStringLiteral("The server sent more than %1 KiB of response headers.").arg(maxBytes / 1024));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Blank lines do not count toward maxLines.
    if (!line.isEmpty() && ++m_lines > maxLines)
        return fail(QStringLiteral("The server sent more than %1 response header lines.").arg(maxLines));
    if (m_complete)
        return Result::More; // trailers: counted, not kept
    if (!m_statusSeen) {
        // curl hands over only what it read as a status line.
        if (line.isEmpty())
            return Result::More;
        const qsizetype space = line.indexOf(' ');
        // The code is up to three characters after the first space: "HTTP/1.1 200 OK" gives "200",
        // while "HTTP/1.1 20" gives "20" and fails.
        const QByteArrayView code = space < 0 ? QByteArrayView() : line.sliced(space + 1).first(std::min<qsizetype>(3, line.size() - space - 1));
        if (!line.startsWith("HTTP/") || code.size() != 3
            || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail(malformed());
        m_statusSeen = true;
        m_status = code.toInt();
        // Headers of an earlier interim answer are dropped when the next status line arrives.
        m_headers.clear();
        return Result::More;
    }
    if (line.isEmpty())
        return completeHead();
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // An old-style continuation of the header before.
        if (m_headers.isEmpty())
            return fail(malformed());
        // Folded text joins the previous value with a single space.
        m_headers.last().second += ' ' + line.trimmed().toByteArray();
        return Result::More;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = colon < 0 ? QByteArrayView() : line.first(colon);
    if (name.isEmpty() || name.contains(' ') || name.contains('\t'))
        return fail(malformed());
    m_headers.append({name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    return Result::More;
}

ResponseHead::Result ResponseHead::completeHead()
{
    // Reset so that the next line is read as a status line; after a 1xx answer, that line belongs
    // to the real answer.
    m_statusSeen = false;
    if (m_status < 200) {
        // An interim answer (100 Continue, 103 Early Hints): the real one follows, within the same limits.
        // Nothing here asks to switch protocols.
        return m_status == 101 ? fail(malformed()) : Result::More;
    }
    const QByteArray transferEncoding = header("Transfer-Encoding");
    const QByteArray length = header("Content-Length");
    if (!transferEncoding.isNull()) {
        QStringList codings;
        for (const QByteArray &coding : transferEncoding.split(',')) {
            if (!coding.trimmed().isEmpty())
                codings.append(QString::fromLatin1(coding.trimmed().toLower()));
        }
        // Only a single chunked coding passes. "gzip, chunked" fails naming gzip, and "chunked,
        // chunked" fails with the "more than once" text.
        if (codings != QStringList{QStringLiteral("chunked")}) {
            codings.removeAll(QStringLiteral("chunked"));
            return fail(QStringLiteral("The server sent its answer in a transfer coding Kivo cannot read (%1).")
                            .arg(codings.isEmpty() ? QStringLiteral("chunked, more than once") : codings.join(QStringLiteral(", "))));
        }
    } else if (!length.isNull()) {
        m_contentLength = lengthValue(length);
        if (m_contentLength < 0)
            return fail(malformed());
    }
    m_complete = true;
    return Result::Complete;
}

QByteArray ResponseHead::header(QByteArrayView name) const
{
    QByteArray value;
    for (const auto &header : m_headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A header present with an empty value gives an empty but non-null array, so a caller's
        // isNull() check still sees the header as present.
        if (value.isNull())
            value = header.second.isNull() ? QByteArray("") : header.second;
        else
            value += ", " + header.second;
    }
    return value;
}
