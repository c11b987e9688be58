/*
 * Runs one HTTP request as a libcurl easy transfer on the calling thread's CurlMulti and hands the
 * answer to a reader through a body buffer bounded by readBufferSize. start() checks the request,
 * and send() builds the easy handle and adds it to the multi. curl's header and body callbacks
 * feed ResponseHead and then m_body, either directly or through a ContentDecoder, and they pause
 * the transfer when the buffer is full. read() and readAll() drain the buffer, and readOn()
 * decodes more and resumes curl. transferDone() either follows a redirect with a fresh transfer or
 * ends the reply through finish(), the single place that emits finished().
 */
#include "platform/network/CurlHttpReply.h"

#include "platform/network/CurlMulti.h"
#include "platform/network/ProxyEnvironment.h"

#include <QPointer>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// A name is a token when it is non-empty and every character is a letter, a digit or one of the
// listed punctuation marks; the "- 1" stops the string's terminating NUL from counting as
// punctuation.
bool isToken(const QByteArray &name)
{
    static constexpr char punctuation[] = "!#$%&'*+-.^_`|~";
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::find(std::begin(punctuation), std::end(punctuation) - 1, c) != std::end(punctuation) - 1;
    });
}

// No line break or other control character (a tab aside) that could end the header early.
bool isFieldValue(const QByteArray &value)
{
    return std::none_of(value.cbegin(), value.cend(),
                        [](char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f; });
}

// The headers that say how the request is framed and carried belong to curl.
bool isOwnedByTransport(const QByteArray &name)
{
    // Compared in lower case, so "Content-Length" and "CONTENT-LENGTH" are both left out of the
    // sent headers.
    const QByteArray lower = name.toLower();
    return lower == "host" || lower == "content-length" || lower == "connection" || lower == "transfer-encoding"
        || lower == "expect" || lower == "te" || lower == "upgrade";
}

// The reason a peer's certificate was refused, from OpenSSL's verification result.
QString certificateProblem(long result)
{
    switch (result) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QStringLiteral("The certificate is self-signed, and untrusted.");
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("The root certificate of the certificate chain is self-signed, and untrusted.");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QStringLiteral("The certificate is not signed by an authority this system trusts.");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("The certificate has expired.");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("The certificate is not yet valid.");
    case X509_V_ERR_CERT_REVOKED:
        return QStringLiteral("The certificate has been revoked.");
    case X509_V_ERR_INVALID_PURPOSE:
        return QStringLiteral("The certificate is not meant for a server.");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("The host name did not match any of the valid hosts for this certificate.");
    // An empty reason lets tlsFailure fall back to curl's own message.
    default:
        return {};
    }
}

// The connection (or, on HTTP/2, the answer's stream) ended in the middle of an answer.
QString closedMidAnswer()
{
    return QStringLiteral("The connection closed before the whole answer arrived.");
}

// Makes curl text read as a sentence: "  connection refused" becomes "Connection refused."; empty
// text stays empty.
QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

}

CurlHttpReply::CurlHttpReply(const HttpRequest &request)
    : m_request(request)
    , m_multi(CurlMulti::forThisThread())
{
    m_idleTimer.setSingleShot(true);
    m_headTimer.setSingleShot(true);
    // Both timers end the reply with the same message. The head timer bounds the wait for the
    // first body byte, and the idle timer bounds any silence while a transfer timeout is set.
    const auto timedOut = [this] { finish(HttpError::Timeout, QStringLiteral("The request timed out.")); };
    connect(&m_idleTimer, &QTimer::timeout, this, timedOut);
    connect(&m_headTimer, &QTimer::timeout, this, timedOut);
}

CurlHttpReply::~CurlHttpReply()
{
    endTransfer();
}

void CurlHttpReply::start()
{
    const QString problem = requestProblem();
    if (!problem.isEmpty()) {
        // The owner connects to the reply once send() has returned.
        QMetaObject::invokeMethod(
            this, [this, problem] { finish(HttpError::Other, problem); }, Qt::QueuedConnection);
        return;
    }
    send();
}

QString CurlHttpReply::requestProblem() const
{
    const QUrl &url = m_request.url;
    // The scheme must be http or https with a non-empty host; a URL failing either check gets the
    // "unknown protocol" message.
    if ((url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty())
        return QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme());
    for (const HttpRequest::Header &header : m_request.headers) {
        if (!isToken(header.first))
            return QStringLiteral("A request header has a name that is not valid HTTP; the request was not sent.");
        if (!isFieldValue(header.second))
            return QStringLiteral("The %1 header holds a line break or another control character; the request "
                                  "was not sent.")
                .arg(QString::fromLatin1(header.first));
    }
    return {};
}

void CurlHttpReply::send()
{
    m_easy = curl_easy_init();
    CURL *easy = m_easy;
    m_multi->prepare(easy);
    m_url = m_request.url.adjusted(QUrl::RemoveFragment).toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // curl does not follow redirects; headComplete and transferDone do it with RedirectRules, one
    // new transfer per hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // curl must not use signals, which matters in a program with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // curl looks a name up on a thread of its own, and by default waits for that thread when the transfer
    // is removed: Stop or a time-out during a lookup that hangs (a silent name server) would hold the GUI
    // thread for the resolver's whole time-out. With this, the lookup is left to end on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // send() runs again for each redirect, so the buffer is emptied so that a message from the
    // last hop is not read as this one's.
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHttpReply::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpReply::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // HTTP/2 is offered only over TLS; plain http uses HTTP/1.1.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // A second request to a server whose first connection is still being made waits to share it.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef KIVO_TEST_TRUST
    // Builds made with the tests trust the tests' throwaway authority, and only it, when they name it.
    const QByteArray testAuthority = qgetenv("KIVO_TEST_CA_FILE");
    if (!testAuthority.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, testAuthority.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
#endif
    // The proxy is chosen here, so that an error can name it; "" goes direct.
    m_proxy = ProxyEnvironment::proxyFor(m_request.url);
    // Setting the option, even to "", keeps curl from picking a proxy from the environment by
    // itself.
    curl_easy_setopt(easy, CURLOPT_PROXY, m_proxy.constData());
    // The proxy's answer to CONNECT is not passed to onHeader, so ResponseHead only sees the
    // server's head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    bool userAgent = false;
    bool acceptEncoding = false;
    for (const HttpRequest::Header &header : std::as_const(m_request.headers)) {
        if (isOwnedByTransport(header.first))
            continue;
        userAgent = userAgent || header.first.compare("user-agent", Qt::CaseInsensitive) == 0;
        acceptEncoding = acceptEncoding || header.first.compare("accept-encoding", Qt::CaseInsensitive) == 0;
        // curl sends a "Name;" line as a header with an empty value, whereas "Name:" alone would
        // remove that header.
        const QByteArray line = header.second.isEmpty() ? header.first + ';' : header.first + ": " + header.second;
        m_headerList = curl_slist_append(m_headerList, line.constData());
    }
    // Nothing but what the caller asked for: no "Accept: */*", no waiting for "100 Continue".
    m_headerList = curl_slist_append(m_headerList, "Accept:");
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    // Decoded here (ContentDecoder), within the read buffer: curl is not asked to decode.
    if (!acceptEncoding)
        m_headerList = curl_slist_append(m_headerList, "Accept-Encoding: gzip, deflate, br");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);
    if (!userAgent)
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kivo/" KIVO_VERSION);
    if (m_request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size is given explicitly, so the body may hold zero bytes and is not measured as a C
        // string.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        // m_request holds the bytes, unchanged, until the transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    // The head timer always runs, using defaultHeadTimeout when no transfer timeout is set; the
    // idle timer only runs with a positive transfer timeout.
    m_headTimer.start(m_request.transferTimeout.count() > 0 ? m_request.transferTimeout : defaultHeadTimeout);
    if (m_request.transferTimeout.count() > 0)
        m_idleTimer.start(m_request.transferTimeout);
    m_multi->add(easy, this);
}

// Returning fewer bytes than curl gave makes curl abort the transfer; this is how a malformed
// head, a refused redirect or a proxy 407 stops it.
size_t CurlHttpReply::onHeader(char *data, size_t size, size_t count, void *self)
{
    const size_t bytes = size * count;
    return static_cast<CurlHttpReply *>(self)->headerLine(QByteArrayView(data, qsizetype(bytes))) ? bytes : 0;
}

// bodyBytes answers size to take the bytes, 0 to abort, or CURL_WRITEFUNC_PAUSE to pause.
size_t CurlHttpReply::onBody(char *data, size_t size, size_t count, void *self)
{
    return static_cast<CurlHttpReply *>(self)->bodyBytes(data, size * count);
}

bool CurlHttpReply::headerLine(QByteArrayView line)
{
    // Every header line counts as activity for the idle timer.
    restartIdleTimer();
    switch (m_head.take(line)) {
    case ResponseHead::Result::More:
        return true;
    case ResponseHead::Result::Failed:
        m_failure = m_head.failure();
        return false;
    case ResponseHead::Result::Complete:
        return headComplete();
    }
    return true;
}

bool CurlHttpReply::headComplete()
{
    const int status = m_head.status();
    // A 407 counts as the proxy's refusal only when a proxy is in use; without one it reaches the
    // reader as an ordinary answer. m_answerRefused makes statusCode() report 0.
    if (status == 407 && !m_proxy.isEmpty()) {
        m_failure = proxyFailure(status);
        m_answerRefused = true;
        return false;
    }
    // A redirect status with no Location falls through and is delivered as the answer.
    if (m_request.redirectPolicy != HttpRequest::RedirectPolicy::Manual && RedirectRules::isRedirect(status)) {
        const QByteArray location = m_head.header("Location");
        if (!location.isEmpty()) {
            m_next = RedirectRules::follow(m_request, status, location, m_redirects + 1);
            if (!m_next.refusal.isEmpty()) {
                m_failure = m_next.refusal;
                m_answerRefused = true;
                return false;
            }
            // The transfer goes on; its body is dropped by bodyBytes and the next hop begins in
            // transferDone.
            m_redirecting = true;
            return true;
        }
    }
    m_decoder = ContentDecoder::forCoding(m_head.header("Content-Encoding"), m_unreadableCoding);
    // The length on the wire is not the length of a decoded body.
    m_total = m_decoder ? -1 : m_head.contentLength();
    return true;
}

size_t CurlHttpReply::bodyBytes(const char *data, size_t size)
{
    // A redirect's body is counted and discarded. Past maxRedirectBody, returning 0 aborts the
    // transfer, and m_followNow lets transferDone follow the redirect despite curl's error result.
    if (m_redirecting) {
        m_dropped += qint64(size);
        if (m_dropped <= maxRedirectBody)
            return size;
        m_followNow = true;
        return 0;
    }
    // For a zero-length write, 0 is the whole of it.
    if (size == 0)
        return 0;
    // An unknown coding fails only at the first body byte, so an empty answer with an unknown
    // coding still completes.
    if (!m_unreadableCoding.isEmpty()) {
        m_failure = QStringLiteral("The server compressed its answer in a way Kivo cannot read (%1).")
                        .arg(m_unreadableCoding);
        return 0;
    }
    // curl keeps refused bytes and delivers them again after curl_easy_pause resumes; requiring
    // m_encoded to be empty keeps the undecoded backlog to one callback's worth.
    if (bodyFull() || !m_encoded.isEmpty()) {
        // The reader holds the transfer back, not the server: the pause counts from its next read.
        m_paused = true;
        m_idleTimer.stop();
        return CURL_WRITEFUNC_PAUSE;
    }
    // The answer has begun: from here on only pauses count.
    m_headTimer.stop();
    restartIdleTimer();
    // All of the chunk is taken even if only part of it fits once decoded; the rest waits in
    // m_encoded for the reader.
    if (m_decoder) {
        m_encoded.append(data, qsizetype(size));
        m_encodedBytes += qint64(size);
        if (!decodeWaiting()) {
            m_failure = QStringLiteral("The server's compressed answer could not be decoded.");
            return 0;
        }
        return size;
    }
    m_body.append(data, qsizetype(size));
    m_received += qint64(size);
    m_unnotified = true;
    scheduleNotify();
    return size;
}

bool CurlHttpReply::decodeWaiting()
{
    const qint64 before = m_body.size();
    // With readBufferSize 65536 and 60000 bytes buffered, the decoder may add 5536; a full buffer
    // gives 0, so nothing is decoded, and -1 means no limit.
    const qint64 room =
        m_request.readBufferSize > 0 ? std::max<qint64>(0, m_request.readBufferSize - m_body.size()) : -1;
    const bool valid = m_decoder->decode(m_encoded, m_body, room);
    if (m_body.size() > before) {
        // m_received and downloadProgress count decoded bytes, not bytes on the wire.
        m_received += m_body.size() - before;
        m_unnotified = true;
        scheduleNotify();
    }
    return valid;
}

bool CurlHttpReply::bodyFull() const
{
    // A readBufferSize of zero or less means the buffer is never full.
    return m_request.readBufferSize > 0 && m_body.size() >= m_request.readBufferSize;
}

void CurlHttpReply::transferDone(CURL *easy, CURLcode result)
{
    // A result for a handle already replaced by a redirect, or one arriving after finish(), is
    // ignored.
    if (easy != m_easy || m_finished)
        return;
    m_headTimer.stop();
    m_idleTimer.stop();
    // A redirect is followed when nothing failed and curl either ended normally or was aborted on
    // purpose because the redirect body was too long.
    if (m_failure.isEmpty() && m_redirecting && (result == CURLE_OK || m_followNow)) {
        endTransfer();
        ++m_redirects;
        // The next hop's request replaces this one, and all per-answer state is reset before
        // send() builds a fresh handle.
        m_request = std::exchange(m_next, {}).next;
        m_head = ResponseHead();
        m_decoder.reset();
        m_redirecting = false;
        m_followNow = false;
        m_dropped = 0;
        send();
        return;
    }
    // Failures are ranked: a reason recorded in a callback, then curl's result, then a head that
    // never completed (a connection closed cleanly before the head ended).
    QString failure = m_failure;
    if (failure.isEmpty() && result != CURLE_OK)
        failure = failureText(easy, result);
    else if (failure.isEmpty() && !m_head.isComplete())
        failure = ResponseHead::malformed();
    endTransfer();
    if (failure.isEmpty()) {
        // While compressed bytes still wait, completion is left to readOn once the reader has
        // drained them.
        m_transferComplete = true;
        // What is still compressed is decoded as the reader takes the body.
        if (m_encoded.isEmpty())
            complete();
        return;
    }
    // What arrived before the end is announced before it.
    if (!notifyBeforeEnd())
        return;
    finish(HttpError::Other, failure);
}

void CurlHttpReply::complete()
{
    if (m_finished || !notifyBeforeEnd())
        return;
    // A compressed stream that never reached its end is an error, unless no compressed bytes came
    // at all (an empty body).
    if (m_decoder && m_encodedBytes > 0 && !m_decoder->finished())
        finish(HttpError::Other, QStringLiteral("The server's compressed answer was cut short."));
    else
        finish(HttpError::None, QString());
}

QString CurlHttpReply::failureText(CURL *easy, CURLcode result) const
{
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // A CONNECT answered with 300 or more is reported as the proxy's refusal, e.g. 403 gives "The
    // proxy … refused to connect to … (status 403)".
    if (!m_proxy.isEmpty() && connectCode >= 300)
        return proxyFailure(connectCode);
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    const QString detail = sentence(QString::fromUtf8(m_errorBuffer));
    const QString host = m_request.url.host();
    const QString proxy = ProxyEnvironment::displayName(m_proxy);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("The proxy %1 could not be found.").arg(proxy);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Host %1 not found").arg(host);
    case CURLE_COULDNT_CONNECT: {
        // When the system reported an error number, its text is used, for example the system's
        // text for a refused connection.
        const QString reason = osError != 0 ? qt_error_string(int(osError)) : QStringLiteral("Could not connect");
        return m_proxy.isEmpty() ? reason : QStringLiteral("Could not connect to the proxy %1: %2").arg(proxy, reason);
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return tlsFailure(easy, result);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without answering.");
    case CURLE_PARTIAL_FILE:
        return closedMidAnswer();
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // curl's message naming "chunk" points to malformed chunked framing rather than a dropped
        // connection.
        if (detail.contains(QLatin1String("chunk"), Qt::CaseInsensitive))
            return ResponseHead::malformed();
        if (m_head.isComplete())
            return closedMidAnswer();
        return osError != 0 ? qt_error_string(int(osError))
                            : QStringLiteral("The server closed the connection without answering.");
    case CURLE_HTTP2_STREAM:
        // A stream the server resets in the middle of an answer is, on HTTP/2, what a closed connection is
        // on HTTP/1.1.
        if (m_head.isComplete())
            return closedMidAnswer();
        return ResponseHead::malformed();
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
        return ResponseHead::malformed();
    case CURLE_OUT_OF_MEMORY:
        // curl keeps a header line whole before it hands it over, up to 100 KiB.
        if (!m_head.isComplete())
            return QStringLiteral("The server sent more than %1 KiB of response headers.")
                .arg(ResponseHead::maxBytes / 1024);
        // No more specific text: falls back to curl's message below.
        break;
    default:
        break;
    }
    // curl's error buffer is used when it holds anything, otherwise curl's generic text for the
    // code.
    return detail.isEmpty() ? sentence(QString::fromUtf8(curl_easy_strerror(result))) : detail;
}

QString CurlHttpReply::tlsFailure(CURL *easy, CURLcode result) const
{
    long verification = X509_V_OK;
    // OpenSSL's verification result is tried first; a mismatched name is found by curl itself, so
    // it shows up only in the error buffer.
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verification);
    QString reason = certificateProblem(verification);
    // curl checks the name itself, once the chain is trusted.
    if (reason.isEmpty() && result == CURLE_PEER_FAILED_VERIFICATION
        && QByteArrayView(m_errorBuffer).contains("subject name"))
        reason = certificateProblem(X509_V_ERR_HOSTNAME_MISMATCH);
    if (reason.isEmpty()) {
        reason = sentence(QString::fromUtf8(m_errorBuffer));
        if (reason.isEmpty())
            reason = sentence(QString::fromUtf8(curl_easy_strerror(result)));
    }
    return QStringLiteral("The secure connection to %1 failed: %2").arg(m_request.url.host(), reason);
}

QString CurlHttpReply::proxyFailure(long status) const
{
    const QString proxy = ProxyEnvironment::displayName(m_proxy);
    if (status == 407) {
        // A scheme is added so that QUrl reads "user:pw@proxy:3128" as user information instead of
        // taking "user" as the scheme.
        const QByteArray withScheme = m_proxy.contains("://") ? m_proxy : "http://" + m_proxy;
        if (!QUrl::fromEncoded(withScheme).userName().isEmpty())
            return QStringLiteral("The proxy %1 refused the user name and password given for it.").arg(proxy);
        return QStringLiteral("The proxy %1 asks for a user name and password (407 Proxy Authentication Required).")
            .arg(proxy);
    }
    return QStringLiteral("The proxy %1 refused to connect to %2 (status %3).")
        .arg(proxy, m_request.url.host())
        .arg(status);
}

void CurlHttpReply::endTransfer()
{
    if (!m_easy)
        return;
    // m_easy is cleared first, so a second call does nothing. The handle is removed from the multi
    // before cleanup, and the header list is freed after it, since curl uses the list while the
    // handle lives.
    CURL *easy = std::exchange(m_easy, nullptr);
    m_multi->remove(easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(std::exchange(m_headerList, nullptr));
    m_paused = false;
}

void CurlHttpReply::restartIdleTimer()
{
    if (m_request.transferTimeout.count() > 0)
        m_idleTimer.start(m_request.transferTimeout);
}

void CurlHttpReply::scheduleNotify()
{
    // Many body chunks before the event loop runs give one notification.
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    // Never from inside one of curl's callbacks: the reader may end this transfer or start another.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_notifyScheduled = false;
            if (!m_finished)
                notifyReader();
        },
        Qt::QueuedConnection);
}

void CurlHttpReply::notifyReader()
{
    if (!m_unnotified)
        return;
    m_unnotified = false;
    // A slot may delete the reply; the guard stops readyRead from being emitted on a destroyed or
    // finished object.
    const QPointer<CurlHttpReply> self(this);
    Q_EMIT downloadProgress(m_received, m_total);
    if (!self || m_finished)
        return;
    Q_EMIT readyRead();
}

bool CurlHttpReply::notifyBeforeEnd()
{
    if (!m_unnotified)
        return true;
    const QPointer<CurlHttpReply> self(this);
    notifyReader();
    // True when the reply still exists and is unfinished, so the caller may go on.
    return self && !m_finished;
}

void CurlHttpReply::readOn()
{
    if (m_finished)
        return;
    // Room freed by the read is filled from waiting compressed bytes first; a decoding failure
    // ends the reply through the event loop.
    if (m_decoder && !m_encoded.isEmpty() && !bodyFull() && !decodeWaiting()) {
        // Never from inside the reader's own read().
        QMetaObject::invokeMethod(
            this,
            [this] { finish(HttpError::Other, QStringLiteral("The server's compressed answer could not be decoded.")); },
            Qt::QueuedConnection);
        return;
    }
    if (m_transferComplete) {
        // The transfer is over; completion waits until every compressed byte has been decoded.
        if (m_encoded.isEmpty())
            QMetaObject::invokeMethod(this, &CurlHttpReply::complete, Qt::QueuedConnection);
        return;
    }
    if (!m_easy)
        return;
    // The idle timer was stopped at the pause; it restarts here, so a pause is timed from the
    // reader's read.
    if (m_request.transferTimeout.count() > 0 && !m_idleTimer.isActive())
        m_idleTimer.start(m_request.transferTimeout);
    // curl resumes only once the decoder backlog is gone and the buffer has room, otherwise the
    // next chunk would just pause it again.
    if (m_paused && m_encoded.isEmpty() && !bodyFull()) {
        m_paused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

void CurlHttpReply::finish(HttpError error, const QString &message)
{
    // One-shot: finished() is emitted at most once, whichever of time-out, error, abort or
    // completion comes first.
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_errorString = message;
    m_idleTimer.stop();
    m_headTimer.stop();
    endTransfer();
    Q_EMIT finished();
}

int CurlHttpReply::statusCode() const
{
    // 0 while a redirect is being followed, after a proxy or redirect refusal, and after close().
    return m_closed || m_redirecting || m_answerRefused ? 0 : m_head.status();
}

QByteArray CurlHttpReply::rawHeader(const QByteArray &name) const
{
    return m_head.isComplete() ? m_head.header(name) : QByteArray();
}

HttpError CurlHttpReply::error() const
{
    return m_closed ? HttpError::Other : m_error;
}

QString CurlHttpReply::errorString() const
{
    return m_closed ? QStringLiteral("The request was closed.") : m_errorString;
}

qint64 CurlHttpReply::bytesAvailable() const
{
    // After abort() or close() nothing is readable, even if bytes had been buffered.
    return isOpen() ? m_body.size() : 0;
}

QByteArray CurlHttpReply::read(qint64 maxBytes)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    // Takes from the front; readOn may then decode more or resume curl.
    QByteArray taken = m_body.left(maxBytes);
    m_body.remove(0, taken.size());
    readOn();
    return taken;
}

QByteArray CurlHttpReply::readAll()
{
    if (!isOpen())
        return {};
    QByteArray taken = std::exchange(m_body, {});
    readOn();
    return taken;
}

bool CurlHttpReply::isOpen() const
{
    return !m_aborted && !m_closed;
}

void CurlHttpReply::abort()
{
    // The body is cleared before finished() is emitted, so a slot that runs then reads nothing.
    m_aborted = true;
    m_body.clear();
    finish(HttpError::Other, QStringLiteral("Operation canceled"));
}

void CurlHttpReply::close()
{
    m_closed = true;
    // Unlike abort(), this ends the reply without emitting finished(); error() and errorString()
    // then report the close.
    m_finished = true;
    m_body.clear();
    m_idleTimer.stop();
    m_headTimer.stop();
    endTransfer();
}
