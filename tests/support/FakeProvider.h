#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <utility>

class QHostAddress;
class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// A scripted OpenAI-compatible server on 127.0.0.1 (port chosen by the system), or over TLS on a
// loopback address. Every request it receives is recorded; each is answered by the next queued Answer
// (or the default answer), after which the connection is closed. Lives in the thread that creates it.
class FakeProvider : public QObject {
    Q_OBJECT
public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Request {
        QByteArray method;
        QByteArray path; // with the query, as sent
        QList<Header> headers; // in the order sent
        QByteArray body;

        // The value of a header, name compared case-insensitively; null when absent.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const { return !header(name).isNull(); }
        QJsonObject json() const;
    };

    // The script of one answer, played step by step.
    class Answer {
    public:
        enum class Framing { Chunked, ContentLength, UntilClose };

        // Status line and headers (plus Connection: close and the framing header). With Chunked
        // framing every later write() goes out as one HTTP chunk; with ContentLength the length is
        // the sum of the later writes; with UntilClose there is no framing header and the close ends
        // the body.
        Answer &head(int status, const QList<Header> &headers = {}, Framing framing = Framing::Chunked);
        Answer &write(const QByteArray &bytes);
        Answer &delay(int milliseconds);
        // Ends the body properly and closes the connection.
        Answer &end();
        // Closes the connection mid-body, without ending it.
        Answer &closeEarly();
        // Stops here until the test calls resumeHeld(), for instance once the client has read what came
        // before, so that a close that follows reaches it alone; a stall without it.
        Answer &hold();

        // 200 text/event-stream: each line followed by lineEnd, written one by one, then end().
        static Answer sse(const QList<QByteArray> &lines, const QByteArray &lineEnd = "\n");
        // A whole body with Content-Length.
        static Answer body(int status, const QByteArray &bytes,
                           const QByteArray &contentType = QByteArrayLiteral("application/json"));
        static Answer redirect(int status, const QUrl &location);

    private:
        friend class FakeProvider;
        enum class Kind { Head, Write, Delay, End, CloseEarly, Hold };
        struct Step {
            Kind kind;
            QByteArray bytes;
            int milliseconds = 0;
            Framing framing = Framing::Chunked;
        };
        QList<Step> m_steps;
    };

    // One "data:" line (no line end) of a chunk whose first choice's delta has this content.
    static QByteArray chunkLine(const QString &content);
    // A chunk line with the role only, and the final chunk line with a finish reason and no content.
    static QByteArray roleChunkLine();
    static QByteArray finishChunkLine();
    // The body of a non-streamed chat completion answering with this content.
    static QByteArray completionBody(const QString &content);

    explicit FakeProvider(QObject *parent = nullptr);
    // Over TLS with this server configuration (its certificate and key), listening on a loopback address.
    FakeProvider(const QSslConfiguration &tls, const QHostAddress &address, QObject *parent = nullptr);
    ~FakeProvider() override;

    quint16 port() const;
    // http://127.0.0.1:<port> followed by path (https://<address>:<port> over TLS).
    QUrl url(const QString &path = {}) const;

    void enqueue(const Answer &answer);
    // Played when the queue is empty; initially 500 with an error object.
    void setDefaultAnswer(const Answer &answer) { m_defaultAnswer = answer; }

    // Plays on the answers stopped at hold().
    void resumeHeld();

    QList<Request> requests() const { return m_requests; }
    // Forgets the requests received so far (a benchmark measuring memory keeps none of them).
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived();
    // An answer has been played to its end (or its early close).
    void answerPlayed();
    // A connection ended, closed by either side.
    void connectionClosed();

private:
    struct Connection;

    FakeProvider(QTcpServer *server, const QHostAddress &address, QObject *parent);
    void accept();
    void readRequest(Connection *connection);
    void play(Connection *connection);
    void writeFramed(Connection *connection, const QByteArray &bytes);

    QTcpServer *m_server;
    QString m_origin; // the scheme and host of url()
    QQueue<Answer> m_answers;
    Answer m_defaultAnswer;
    QList<Request> m_requests;
    QList<QPointer<Connection>> m_held;
};
