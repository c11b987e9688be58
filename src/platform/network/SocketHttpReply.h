#pragma once

#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <utility>

class QSslSocket;

// One HTTP/1.1 request (and the redirects it follows, when its policy lets it) over a socket of its own,
// sent with "Connection: close". What the server sends is bounded before it is kept, so that no server
// can make a request grow or last without end:
// - the response head (status line and header lines, with any interim 1xx responses, and the trailers
//   of a chunked body): at most maxHeadBytes in at most maxHeaderLines lines;
// - the time from the start of the request to the first byte of the body (or to the end of an answer
//   that has none): the request's transfer timeout (defaultHeadTimeout when it has none), whatever
//   trickles in meanwhile;
// - after that, a pause of the transfer timeout with nothing received;
// - the body waiting to be read: the request's read buffer size, beyond which the socket is not read.
// The socket is read on this thread in bounded slices; abort() closes it at once, whatever the state.
class SocketHttpReply final : public HttpReply {
    Q_OBJECT
public:
    static constexpr qint64 maxHeadBytes = 64 * 1024;
    static constexpr int maxHeaderLines = 100;
    static constexpr std::chrono::milliseconds defaultHeadTimeout{60000};

    explicit SocketHttpReply(const HttpRequest &request);
    ~SocketHttpReply() override;

    void start();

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
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done };
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class LineResult { Line, More, TooLong };

    void connectTo(const QUrl &url);
    // Why the TLS handshake failed, for the person reading the error.
    QString handshakeFailure() const;
    void sendRequest();
    void scheduleReceive();
    // After the reader took some of the body: reading from the socket goes on.
    void readOn();
    void receive();
    // Takes what input holds from pos on; false when the transfer ended (or must wait for a reader).
    bool consume(const QByteArray &input, qsizetype &pos);
    // Takes the next line (without its line end) into m_line, at most limit bytes long with it.
    LineResult takeLine(const QByteArray &input, qsizetype &pos, qint64 limit);
    bool headLine();
    bool headComplete();
    bool chunkSizeLine();
    void bodyBytes(const char *data, qint64 size);
    void complete();
    void socketClosed();
    void follow(const QUrl &location);
    void fail(HttpError error, const QString &message);
    void finish(HttpError error, const QString &message);
    void closeSocket();
    void resetResponse();
    bool bodyFull() const;

    HttpRequest m_request;
    QSslSocket *m_socket = nullptr;
    QTimer m_idleTimer;
    QTimer m_headTimer;
    QUrl m_url;
    int m_redirects = 0;

    State m_state = State::Head;
    Framing m_framing = Framing::None;
    QByteArray m_line;
    qint64 m_lineBytes = 0; // as received, with its line end
    bool m_lineComplete = false;
    qint64 m_headBytes = 0;
    int m_headerLines = 0;
    bool m_statusLineSeen = false;
    int m_pendingStatus = 0;
    int m_status = 0;
    bool m_headDone = false;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    qint64 m_remaining = 0; // of the body (Length) or of the current chunk
    qint64 m_total = -1;
    qint64 m_received = 0;
    QByteArray m_body;
    bool m_receiveScheduled = false;

    HttpError m_error = HttpError::None;
    QString m_errorString;
    bool m_finished = false;
    bool m_aborted = false;
    bool m_closed = false;
};
