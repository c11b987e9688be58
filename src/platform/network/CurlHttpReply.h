#pragma once

#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "platform/network/ContentDecoder.h"
#include "platform/network/RedirectRules.h"
#include "platform/network/ResponseHead.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <curl/curl.h>

#include <chrono>
#include <memory>

class CurlMulti;

// One request (and the redirects its policy lets it follow, see RedirectRules) as a curl transfer on
// the sending thread's CurlMulti. curl speaks HTTP; what the server sends is bounded here, on curl's
// callbacks, before it is kept, so that no server can make a request grow or last without end:
// - the response head, interim answers and trailers included: ResponseHead's bytes and lines;
// - the time from the start of the request to the first byte of the body (or to the end of an answer
//   that has none): the request's transfer timeout (defaultHeadTimeout when it has none), whatever
//   trickles in meanwhile;
// - after that, a pause of the transfer timeout with nothing received;
// - the body waiting to be read: about the request's read buffer size, beyond which the transfer pauses
//   until the reader takes some. A compressed body (gzip, deflate, br) is decoded here, not by curl,
//   and only as far as that buffer takes: what came compressed waits as it came (one network read at
//   most), so that a small answer that decodes to gigabytes never does so in memory.
// abort() ends the transfer at once, whatever its state; a connection in the middle of an answer is
// closed, a finished one is kept for the next request to the same server.
class CurlHttpReply final : public HttpReply {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultHeadTimeout{60000};
    // A redirect's body is read and dropped up to this much, so that its connection can be kept;
    // beyond it the redirect is followed at once.
    static constexpr qint64 maxRedirectBody = 64 * 1024;

    explicit CurlHttpReply(const HttpRequest &request);
    ~CurlHttpReply() override;

    void start();
    // From CurlMulti: the transfer on easy ended with result.
    void transferDone(CURL *easy, CURLcode result);

    int statusCode() const override;
    QByteArray rawHeader(const QByteArray &name) const override;
    HttpError error() const override;
    QString errorString() const override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 maxBytes) override;
    QByteArray readAll() override;
    bool isOpen() const override;
    void abort() override;
    void close() override;

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    bool headerLine(QByteArrayView line);
    bool headComplete();
    size_t bodyBytes(const char *data, size_t size);
    // Decodes what waits compressed, as far as the read buffer takes it; false when it is not valid.
    bool decodeWaiting();
    bool bodyFull() const;

    // Why the request cannot be sent as it stands; empty when it can.
    QString requestProblem() const;
    void send();
    QString failureText(CURL *easy, CURLcode result) const;
    QString tlsFailure(CURL *easy, CURLcode result) const;
    QString proxyFailure(long status) const;
    void endTransfer();
    void restartIdleTimer();
    void scheduleNotify();
    void notifyReader();
    // Tells the reader what arrived and is not told yet, before the reply ends; false when the reader
    // ended or deleted the reply meanwhile.
    bool notifyBeforeEnd();
    void readOn();
    // Ends a transfer that curl has finished once everything it brought is decoded.
    void complete();
    void finish(HttpError error, const QString &message);

    HttpRequest m_request;
    std::shared_ptr<CurlMulti> m_multi;
    CURL *m_easy = nullptr;
    curl_slist *m_headerList = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray m_url;
    QByteArray m_proxy;
    QTimer m_headTimer;
    QTimer m_idleTimer;

    ResponseHead m_head;
    QString m_failure; // set by a callback that stopped the transfer
    int m_redirects = 0;
    bool m_redirecting = false; // the final head is a redirect to follow: its body is dropped
    bool m_answerRefused = false; // a redirect or a proxy's answer that fails the request: no status
    bool m_followNow = false;
    qint64 m_dropped = 0;
    RedirectRules::Step m_next;

    std::unique_ptr<ContentDecoder> m_decoder;
    QString m_unreadableCoding;
    QByteArray m_encoded; // received, not decoded yet
    qint64 m_encodedBytes = 0;
    bool m_transferComplete = false; // curl has it all; the rest waits to be decoded
    QByteArray m_body;
    qint64 m_received = 0;
    qint64 m_total = -1;
    bool m_paused = false;
    bool m_unnotified = false;
    bool m_notifyScheduled = false;

    HttpError m_error = HttpError::None;
    QString m_errorString;
    bool m_finished = false;
    bool m_aborted = false;
    bool m_closed = false;
};
