/*
 * Runs one HTTP/1.1 exchange on a QSslSocket of its own as a state machine. start() waits for the
 * TLS backend, connectTo() opens the socket, sendRequest() writes the head and body, and each
 * readyRead drives receive(). receive() reads bounded slices and hands them to consume(), which
 * moves m_state through Head, Body or the chunk states, Trailers and Done, taking lines with
 * takeLine() and body bytes into m_body, which the reader drains with read() or readAll(). A
 * redirect resets the response state and starts over on a new socket. Every ending goes through
 * finish(), which runs at most once, stops both timers, drops the socket and emits finished().
 */
#include "platform/network/SocketHttpReply.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>

namespace {

// What the socket holds for us at most while we do not read it, and what one read takes.
constexpr qint64 socketBufferSize = 64 * 1024;
// Bytes handled before control goes back to the event loop: a burst that piled up while the GUI thread
// was busy is taken a quarter megabyte (about a millisecond) at a time, between the window's frames.
constexpr qint64 sliceBytes = 256 * 1024;
// Longest chunk size line taken, with its extensions and line end; a longer one fails the answer
// as malformed.
constexpr qint64 maxChunkSizeLine = 4096;
// follow() fails the reply on the 21st redirect, so at most 20 are followed.
constexpr int maxRedirects = 20;

// Only these statuses make headComplete() look for a Location header; any other 3xx answer is kept
// as the final one.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString malformed()
{
    return QStringLiteral("The server's answer is not valid HTTP.");
}

// A Content-Length value: one number, or the same number repeated in a list; -1 when invalid.
qint64 contentLength(const QByteArray &value)
{
    // Each comma-separated part must be 1 to 18 decimal digits, so toLongLong() cannot overflow
    // qint64, and must equal the parts before it: "5, 5" gives 5, while "5, 6", "5," and "+5" give
    // -1.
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

// Qt readies its TLS backend (loads the plugin and the TLS library, binding their symbols) when the first
// socket is made, which takes 15-25 ms: the first request has that done on a worker and connects once it is
// done, so that the window does not wait for it. Later requests find it done.
QFuture<void> tlsBackendReady()
{
    // Built once per process under the static's thread-safe initialisation; every caller gets the
    // same future, which finishes once supportsSsl() has returned on the global pool.
    static const QFuture<void> ready = [] {
        // Shared, so the worker lambda keeps the promise alive after this initialiser returns.
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise] {
            QSslSocket::supportsSsl();
            promise->finish();
        });
        return future;
    }();
    return ready;
}

}

SocketHttpReply::SocketHttpReply(const HttpRequest &request)
    : m_request(request)
    , m_url(request.url)
{
    // Both timers are single-shot: the head timer bounds the time to the first body byte, the idle
    // timer a pause between reads; either ends the reply with Timeout.
    m_idleTimer.setSingleShot(true);
    m_headTimer.setSingleShot(true);
    const auto timedOut = [this] { finish(HttpError::Timeout, QStringLiteral("The request timed out.")); };
    connect(&m_idleTimer, &QTimer::timeout, this, timedOut);
    connect(&m_headTimer, &QTimer::timeout, this, timedOut);
}

SocketHttpReply::~SocketHttpReply()
{
    closeSocket();
}

void SocketHttpReply::start()
{
    // Without a transfer timeout only the head is bounded, by defaultHeadTimeout, and pauses in
    // the body are not timed.
    m_headTimer.start(m_request.transferTimeout.count() > 0 ? m_request.transferTimeout : defaultHeadTimeout);
    if (m_request.transferTimeout.count() > 0)
        m_idleTimer.start(m_request.transferTimeout);
    const QFuture<void> tls = tlsBackendReady();
    if (tls.isFinished())
        return connectTo(m_url);
    // Parented to the reply, so the watcher goes with it; the m_finished check covers an abort or
    // timeout that ended the reply while the TLS backend was being readied.
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (!m_finished)
            connectTo(m_url);
    });
    watcher->setFuture(tls);
}

void SocketHttpReply::connectTo(const QUrl &url)
{
    // Only http and https with a host get a socket; anything else fails without a connection.
    const bool https = url.scheme() == QLatin1String("https");
    if ((!https && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        // The owner connects to the reply once send() has returned.
        QMetaObject::invokeMethod(
            this, [this, scheme = url.scheme()] {
                finish(HttpError::Other, QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
            },
            Qt::QueuedConnection);
        return;
    }
    // The reply owns the socket until closeSocket(); its read buffer is capped at 64 KiB, so no
    // more than that piles up in it while the reply is not reading.
    m_socket = new QSslSocket;
    m_socket->setReadBufferSize(socketBufferSize);
    connect(m_socket, &QIODevice::readyRead, this, &SocketHttpReply::receive);
    connect(m_socket, &QAbstractSocket::disconnected, this, &SocketHttpReply::socketClosed);
    // A remote close is treated like disconnected(), so a body framed by the close can still
    // complete; a failed handshake is described by handshakeFailure().
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            socketClosed();
        else if (error == QAbstractSocket::SslHandshakeFailedError)
            finish(HttpError::Other, handshakeFailure());
        else
            finish(HttpError::Other, m_socket->errorString());
    });
    // An explicit port in the URL wins; otherwise 443 for https and 80 for http.
    const quint16 port = quint16(url.port(https ? 443 : 80));
    if (https) {
        // The server must prove the URL's host with a certificate this process trusts, whatever the
        // process-wide default says; nothing here ignores the errors that follow when it does not.
        m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        connect(m_socket, &QSslSocket::encrypted, this, &SocketHttpReply::sendRequest);
        m_socket->connectToHostEncrypted(url.host(), port);
    } else {
        // Plain http sends the request once TCP is connected; https above waits for encrypted().
        connect(m_socket, &QAbstractSocket::connected, this, &SocketHttpReply::sendRequest);
        m_socket->connectToHost(url.host(), port);
    }
}

QString SocketHttpReply::handshakeFailure() const
{
    // Qt's text names the first problem only; the certificate may have more than one.
    QStringList reasons;
    // Each distinct text is listed once; when no handshake errors are recorded, the socket's own
    // error text is used instead.
    for (const QSslError &error : m_socket->sslHandshakeErrors()) {
        if (!reasons.contains(error.errorString()))
            reasons.append(error.errorString());
    }
    if (reasons.isEmpty())
        reasons.append(m_socket->errorString());
    QString text = reasons.join(QStringLiteral("; "));
    // The joined text gets one closing full stop, as the other messages have.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return QStringLiteral("The secure connection to %1 failed: %2").arg(m_url.host(), text);
}

void SocketHttpReply::sendRequest()
{
    const bool post = m_request.method == HttpRequest::Method::Post;
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.startsWith('?'))
        target.prepend('/');
    // IPv6 literals go in brackets ("::1" gives "[::1]"), and the port is added only when the URL
    // names one.
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());

    QByteArray head = (post ? "POST " : "GET ") + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool userAgent = false;
    // Names are compared lower-cased; a User-Agent from the caller replaces the default added
    // below.
    for (const HttpRequest::Header &header : m_request.headers) {
        const QByteArray name = header.first.toLower();
        // The framing and the connection are this client's own.
        if (name == "host" || name == "content-length" || name == "connection" || name == "transfer-encoding")
            continue;
        userAgent = userAgent || name == "user-agent";
        head += header.first + ": " + header.second + "\r\n";
    }
    if (!userAgent)
        head += "User-Agent: Kivo/" KIVO_VERSION "\r\n";
    // Every POST announces its length, "Content-Length: 0" for an empty body; a GET sends no body.
    if (post)
        head += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    // With Connection: close the server ends the connection after one answer, which is what ends a
    // body that has no other framing.
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
    if (post)
        m_socket->write(m_request.body);
}

void SocketHttpReply::scheduleReceive()
{
    // Keeps at most one queued receive() pending; receive() clears the flag on entry.
    if (m_receiveScheduled)
        return;
    m_receiveScheduled = true;
    QMetaObject::invokeMethod(this, &SocketHttpReply::receive, Qt::QueuedConnection);
}

void SocketHttpReply::receive()
{
    m_receiveScheduled = false;
    // A queued call can arrive after the reply ended or dropped its socket.
    if (m_finished || !m_socket)
        return;
    // Kept to notice a redirect: follow() replaces m_socket from inside consume().
    QSslSocket *const socket = m_socket;
    const qint64 bodyBefore = m_received;
    qint64 handled = 0;
    bool going = true;
    // Each pass reads at most 64 KiB, and the loop stops after a 256 KiB slice or once the unread
    // body reaches the reader's buffer size, so 1 MiB already buffered is handled over four
    // event-loop turns.
    while (going && handled < sliceBytes && !bodyFull()) {
        const QByteArray input = socket->read(socketBufferSize);
        if (input.isEmpty())
            break;
        handled += input.size();
        // Any bytes, head or body, restart the idle timer.
        if (m_request.transferTimeout.count() > 0)
            m_idleTimer.start(m_request.transferTimeout);
        qsizetype pos = 0;
        // pos starts at 0 for each read; consume() takes the whole input unless it returns false,
        // and whatever follows the end of the answer is dropped.
        going = consume(input, pos);
    }
    // Ended, or gone on to a redirect's own socket.
    if (m_finished || socket != m_socket)
        return;
    // Signal handlers may delete or abort the reply, so it is checked after each emit.
    const QPointer<SocketHttpReply> self(this);
    // Progress and readyRead come only when this call added body bytes; m_total stays -1 unless
    // Content-Length gave it.
    if (m_received > bodyBefore) {
        Q_EMIT downloadProgress(m_received, m_total);
        if (!self || m_finished)
            return;
        Q_EMIT readyRead();
        if (!self || m_finished)
            return;
    }
    // Done is reached inside consume(); finishing here, after the signals, lets the reader see the
    // last bytes before finished().
    if (m_state == State::Done) {
        finish(HttpError::None, QString());
        return;
    }
    if (bodyFull()) {
        // The reader holds the transfer back, not the server: the pause counts from its next read.
        m_idleTimer.stop();
        return;
    }
    // Buffered input goes on in a later event-loop turn; with nothing left and the socket
    // unconnected, a close that came while data was still waiting is handled now.
    if (m_socket->bytesAvailable() > 0)
        scheduleReceive();
    else if (m_socket->state() == QAbstractSocket::UnconnectedState)
        socketClosed();
}

bool SocketHttpReply::consume(const QByteArray &input, qsizetype &pos)
{
    // Each case takes one line or one run of body bytes and advances pos; true means the input is
    // used up and more is awaited, false that the answer ended, failed or was redirected.
    while (pos < input.size()) {
        switch (m_state) {
        case State::Head:
        case State::Trailers: {
            // The limit is what remains of maxHeadBytes, so all head lines, interim heads and
            // trailers included, stay within it together.
            const LineResult result = takeLine(input, pos, maxHeadBytes - m_headBytes);
            if (result == LineResult::More)
                return true;
            if (result == LineResult::TooLong) {
                fail(HttpError::Other, QStringLiteral("The server sent more than %1 KiB of response headers.")
                                           .arg(maxHeadBytes / 1024));
                return false;
            }
            if (!headLine())
                return false;
            break;
        }
        case State::Body:
        case State::ChunkData: {
            // UntilClose takes everything; Length bodies and chunk data take no more than remains,
            // so bytes of the next chunk's size line stay in input.
            qint64 size = input.size() - pos;
            if (m_state == State::ChunkData || m_framing == Framing::Length)
                size = std::min(size, m_remaining);
            bodyBytes(input.constData() + pos, size);
            pos += size;
            if (m_state == State::ChunkData || m_framing == Framing::Length) {
                m_remaining -= size;
                if (m_remaining == 0) {
                    // A Length body is complete here; a chunk still needs its line end.
                    if (m_state == State::Body) {
                        m_state = State::Done;
                        return false;
                    }
                    m_state = State::ChunkDataEnd;
                }
            }
            break;
        }
        case State::ChunkSize: {
            const LineResult result = takeLine(input, pos, maxChunkSizeLine);
            if (result == LineResult::More)
                return true;
            if (result == LineResult::TooLong || !chunkSizeLine()) {
                fail(HttpError::Other, malformed());
                return false;
            }
            break;
        }
        case State::ChunkDataEnd: {
            // A limit of 2 admits only "\r\n" or "\n" after chunk data: "x\n" leaves m_line
            // non-empty and "ab\r\n" exceeds the limit, both failing as malformed.
            const LineResult result = takeLine(input, pos, 2);
            if (result == LineResult::More)
                return true;
            if (result == LineResult::TooLong || !m_line.isEmpty()) {
                fail(HttpError::Other, malformed());
                return false;
            }
            m_state = State::ChunkSize;
            break;
        }
        case State::Done:
            return false;
        }
        if (m_state == State::Done)
            return false;
    }
    return true;
}

SocketHttpReply::LineResult SocketHttpReply::takeLine(const QByteArray &input, qsizetype &pos, qint64 limit)
{
    // The previous line is dropped only now, so callers can still read m_line and m_lineBytes
    // after takeLine() returned Line.
    if (m_lineComplete) {
        m_line.clear();
        m_lineBytes = 0;
        m_lineComplete = false;
    }
    const qsizetype newline = input.indexOf('\n', pos);
    const qsizetype end = newline < 0 ? input.size() : newline + 1;
    // The limit counts the line end and every part of the line gathered across reads; nothing is
    // appended when it would be exceeded.
    if (m_lineBytes + (end - pos) > limit)
        return LineResult::TooLong;
    m_line.append(input.constData() + pos, end - pos);
    m_lineBytes += end - pos;
    pos = end;
    if (newline < 0)
        return LineResult::More;
    // Drops "\n" and a "\r" before it, so a bare "\n" also ends a line.
    m_line.chop(1);
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    m_lineComplete = true;
    return LineResult::Line;
}

bool SocketHttpReply::headLine()
{
    // Every completed line counts toward maxHeadBytes, empty ones included; neither this count nor
    // m_headerLines is reset for interim answers or trailers.
    m_headBytes += m_lineBytes;
    const QByteArray &line = m_line;
    if (m_state == State::Trailers) {
        // Trailers are read and dropped; the empty line ends the body.
        if (line.isEmpty()) {
            m_state = State::Done;
            return false;
        }
        if (++m_headerLines > maxHeaderLines) {
            fail(HttpError::Other,
                 QStringLiteral("The server sent more than %1 response header lines.").arg(maxHeaderLines));
            return false;
        }
        return true;
    }
    if (!m_statusLineSeen) {
        // Empty lines before the status line are tolerated (they count to the limit all the same).
        if (line.isEmpty())
            return true;
        // Takes "HTTP/1." and one character, a space, three digits and then the end or a space:
        // "HTTP/1.1 200" and "HTTP/1.1 404 Not Found" pass, "HTTP/2 200" and "HTTP/1.1 2000" fail.
        const bool valid = line.size() >= 12 && line.startsWith("HTTP/1.") && line.at(8) == ' '
            && std::all_of(line.cbegin() + 9, line.cbegin() + 12, [](char c) { return c >= '0' && c <= '9'; })
            && (line.size() == 12 || line.at(12) == ' ');
        if (!valid) {
            fail(HttpError::Other, malformed());
            return false;
        }
        m_statusLineSeen = true;
        m_pendingStatus = line.mid(9, 3).toInt();
        return true;
    }
    // The empty line ends this head; headComplete() decides whether it was interim or final.
    if (line.isEmpty())
        return headComplete();
    if (++m_headerLines > maxHeaderLines) {
        fail(HttpError::Other, QStringLiteral("The server sent more than %1 response header lines.").arg(maxHeaderLines));
        return false;
    }
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // An old-style continuation of the header before.
        if (m_headers.isEmpty()) {
            fail(HttpError::Other, malformed());
            return false;
        }
        // The folded text is appended after one space: "X: a" followed by "  b" gives "a b".
        m_headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // The name must be non-empty and hold no space or tab; the value is trimmed and may be empty.
    if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t')) {
        fail(HttpError::Other, malformed());
        return false;
    }
    m_headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    return true;
}

bool SocketHttpReply::headComplete()
{
    if (m_pendingStatus < 200) {
        // 101 fails the answer; any other status below 200 is dropped together with its headers.
        if (m_pendingStatus == 101) {
            fail(HttpError::Other, malformed());
            return false;
        }
        // An interim answer (100 Continue, 103 Early Hints): the real one follows, within the same limits.
        m_statusLineSeen = false;
        m_headers.clear();
        return true;
    }
    // m_headDone marks the final head; statusCode() and the close messages depend on it.
    m_status = m_pendingStatus;
    m_headDone = true;
    // Only the NoLessSafe policy follows; a redirect without Location, or under another policy, is
    // delivered as the answer.
    if (m_request.redirectPolicy == HttpRequest::RedirectPolicy::NoLessSafe && isRedirect(m_status)) {
        const QByteArray location = rawHeader(QByteArrayLiteral("Location"));
        if (!location.isEmpty()) {
            // A relative Location is resolved against the current URL.
            follow(m_url.resolved(QUrl::fromEncoded(location)));
            return false;
        }
    }
    const QByteArray transferEncoding = rawHeader(QByteArrayLiteral("Transfer-Encoding"));
    const QByteArray length = rawHeader(QByteArrayLiteral("Content-Length"));
    // The order decides framing: 204 and 304 never have a body, then Transfer-Encoding wins over
    // Content-Length, and with neither the body runs until the close.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (!transferEncoding.isNull()) {
        const QList<QByteArray> codings = transferEncoding.split(',');
        // Only a last coding of chunked is decoded: "gzip, chunked" is dechunked and delivered
        // still gzip-coded, and any other coding is read raw until the close.
        m_framing = codings.last().trimmed().toLower() == "chunked" ? Framing::Chunked : Framing::UntilClose;
    } else if (!length.isNull()) {
        m_remaining = contentLength(length);
        if (m_remaining < 0) {
            fail(HttpError::Other, malformed());
            return false;
        }
        // The announced length also goes to downloadProgress() as the total.
        m_total = m_remaining;
        m_framing = m_remaining == 0 ? Framing::None : Framing::Length;
    } else {
        m_framing = Framing::UntilClose;
    }
    // Without a body the answer is Done right after its head.
    if (m_framing == Framing::None) {
        m_state = State::Done;
        return false;
    }
    m_state = m_framing == Framing::Chunked ? State::ChunkSize : State::Body;
    return true;
}

bool SocketHttpReply::chunkSizeLine()
{
    // Extensions after ';' are ignored, so "1a;name=v" gives 26; at most 15 hex digits keeps the
    // size within qint64.
    const qsizetype extension = m_line.indexOf(';');
    const QByteArray digits = (extension < 0 ? m_line : m_line.left(extension)).trimmed();
    if (digits.isEmpty() || digits.size() > 15)
        return false;
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok, 16);
    if (!ok || size < 0)
        return false;
    // Size 0 is the last chunk; trailer lines and the final empty line follow.
    if (size == 0) {
        m_state = State::Trailers;
        return true;
    }
    m_remaining = size;
    m_state = State::ChunkData;
    return true;
}

void SocketHttpReply::bodyBytes(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    // The answer has begun: from here on only pauses count.
    m_headTimer.stop();
    // m_body grows until the reader takes it; bodyFull() compares its size with the request's
    // readBufferSize.
    m_body.append(data, size);
    m_received += size;
}

void SocketHttpReply::socketClosed()
{
    if (m_finished || !m_socket)
        return;
    // What arrived before the close is read first; a reader that holds back the body holds this back too.
    if (m_socket->bytesAvailable() > 0) {
        // With the body full, receive() runs again only after the reader's next read, through
        // readOn(), and ends up back here once the data is drained.
        if (!bodyFull())
            scheduleReceive();
        return;
    }
    // Only a body framed by the close ends well on a close; any other state means the answer was
    // cut short.
    if (m_state == State::Body && m_framing == Framing::UntilClose) {
        finish(HttpError::None, QString());
        return;
    }
    finish(HttpError::Other, m_headDone ? QStringLiteral("The connection closed before the whole answer arrived.")
                                        : QStringLiteral("The server closed the connection without answering."));
}

void SocketHttpReply::follow(const QUrl &location)
{
    // Checked first, so the count covers every hop of this reply.
    if (++m_redirects > maxRedirects)
        return fail(HttpError::Other, QStringLiteral("Too many redirects."));
    if (location.scheme() != QLatin1String("http") && location.scheme() != QLatin1String("https"))
        return fail(HttpError::Other, QStringLiteral("Refused a redirect to an unsupported URL."));
    // A step down from https to http is refused; http to https is allowed.
    if (m_url.scheme() == QLatin1String("https") && location.scheme() == QLatin1String("http"))
        return fail(HttpError::Other, QStringLiteral("Refused a redirect from https to http."));
    // As browsers do: 303, and 301 or 302 after a POST, go on as a GET.
    if (m_status == 303 || ((m_status == 301 || m_status == 302) && m_request.method == HttpRequest::Method::Post)) {
        m_request.method = HttpRequest::Method::Get;
        m_request.body.clear();
    }
    // The old socket goes first, then all response state, so the next answer is parsed from
    // scratch; the redirect count and a method changed above carry over, and the head timer
    // restarts for the new hop.
    closeSocket();
    resetResponse();
    m_url = location;
    m_headTimer.start(m_request.transferTimeout.count() > 0 ? m_request.transferTimeout : defaultHeadTimeout);
    connectTo(m_url);
}

void SocketHttpReply::fail(HttpError error, const QString &message)
{
    finish(error, message);
}

void SocketHttpReply::finish(HttpError error, const QString &message)
{
    // Runs once: timeouts, errors or closes after the end are ignored.
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_errorString = message;
    m_idleTimer.stop();
    m_headTimer.stop();
    closeSocket();
    // Emitted after the state is final, so a handler sees error() and errorString() already set.
    Q_EMIT finished();
}

void SocketHttpReply::closeSocket()
{
    if (!m_socket)
        return;
    QSslSocket *socket = std::exchange(m_socket, nullptr);
    // Disconnected first, so abort() cannot call back into socketClosed() or the error handler.
    socket->disconnect(this);
    socket->abort();
    // Possibly inside one of the socket's own signals.
    socket->deleteLater();
}

void SocketHttpReply::resetResponse()
{
    // Clears everything about the current answer; the request, URL, redirect count and timers are
    // left to follow().
    m_state = State::Head;
    m_framing = Framing::None;
    m_line.clear();
    m_lineBytes = 0;
    m_lineComplete = false;
    m_headBytes = 0;
    m_headerLines = 0;
    m_statusLineSeen = false;
    m_pendingStatus = 0;
    m_status = 0;
    m_headDone = false;
    m_headers.clear();
    m_remaining = 0;
    m_total = -1;
    m_received = 0;
    m_body.clear();
}

bool SocketHttpReply::bodyFull() const
{
    // A readBufferSize of 0 or less means no limit.
    return m_request.readBufferSize > 0 && m_body.size() >= m_request.readBufferSize;
}

int SocketHttpReply::statusCode() const
{
    // 0 before the final head and after close().
    return m_headDone && !m_closed ? m_status : 0;
}

QByteArray SocketHttpReply::rawHeader(const QByteArray &name) const
{
    // Null when no header matches; a present header with an empty value gives "" rather than null,
    // and repeats are joined, so two lines "Vary: a" and "Vary: b" give "a, b".
    QByteArray value;
    for (const auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isNull())
            value = header.second.isNull() ? QByteArray("") : header.second;
        else
            value += ", " + header.second;
    }
    return value;
}

HttpError SocketHttpReply::error() const
{
    // After close() the reply reports an error whatever the transfer did.
    return m_closed ? HttpError::Other : m_error;
}

QString SocketHttpReply::errorString() const
{
    return m_closed ? QStringLiteral("The request was closed.") : m_errorString;
}

qint64 SocketHttpReply::bytesAvailable() const
{
    return isOpen() ? m_body.size() : 0;
}

QByteArray SocketHttpReply::read(qint64 maxBytes)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    // Takes from the front of m_body, then lets the socket be read again, which resumes a transfer
    // held back by bodyFull().
    QByteArray taken = m_body.left(maxBytes);
    m_body.remove(0, taken.size());
    readOn();
    return taken;
}

QByteArray SocketHttpReply::readAll()
{
    if (!isOpen())
        return {};
    QByteArray taken = std::exchange(m_body, {});
    readOn();
    return taken;
}

void SocketHttpReply::readOn()
{
    if (!m_socket || m_finished)
        return;
    // Restarts the idle timer that receive() stopped while the body was full.
    if (m_request.transferTimeout.count() > 0 && !m_idleTimer.isActive())
        m_idleTimer.start(m_request.transferTimeout);
    scheduleReceive();
}

bool SocketHttpReply::isOpen() const
{
    return !m_aborted && !m_closed;
}

void SocketHttpReply::abort()
{
    // isOpen() turns false at once and the unread body is dropped; finish() then emits finished()
    // with the cancel message.
    m_aborted = true;
    m_body.clear();
    finish(HttpError::Other, QStringLiteral("Operation canceled"));
}

void SocketHttpReply::close()
{
    // Ends the reply without emitting finished(): m_finished is set directly, so a later finish()
    // does nothing.
    m_closed = true;
    m_finished = true;
    m_body.clear();
    m_idleTimer.stop();
    m_headTimer.stop();
    closeSocket();
}
