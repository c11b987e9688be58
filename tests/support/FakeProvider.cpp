/*
 * Serves scripted HTTP/1.1 answers. accept() wraps each socket in a Connection, and readRequest()
 * buffers bytes until a whole request with its Content-Length body has arrived, then records it
 * and takes the next queued Answer or the default one. play() walks that answer's steps and, after
 * a delay or hold, resumes from the step index saved on the Connection. Each connection carries
 * one request. The canned helpers build OpenAI-style chat completion JSON.
 */
#include "support/FakeProvider.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Per-socket state, parented to the socket so it is destroyed with it; the delay timers and the
// held list rely on that to drop a vanished connection.
struct FakeProvider::Connection : QObject {
    explicit Connection(QTcpSocket *socket)
        : QObject(socket)
        , socket(socket)
    {
    }

    QTcpSocket *socket;
    // Everything read from the socket so far, kept whole until the header and body are complete.
    QByteArray received;
    bool answering = false;
    Answer answer;
    // Index of the next step to play, so play() can return at a delay or hold and continue later.
    qsizetype step = 0;
    // Set by the Head step; decides how writeFramed() wraps each write.
    bool chunked = false;
};

namespace {
// Any code not listed gets the generic phrase "Status", which still makes a well-formed status
// line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

QByteArray dataLine(const QJsonObject &choice)
{
    const QJsonObject chunk{
        {QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
        {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
        {QStringLiteral("created"), 1700000000},
        {QStringLiteral("model"), QStringLiteral("gpt-4o-mini")},
        {QStringLiteral("choices"), QJsonArray{choice}},
    };
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}
}

// --- Request ---

QByteArray FakeProvider::Request::header(QByteArrayView name) const
{
    for (const Header &header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

QJsonObject FakeProvider::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// --- Answer ---

FakeProvider::Answer &FakeProvider::Answer::head(int status, const QList<Header> &headers, Framing framing)
{
    // For head(200) this starts as "HTTP/1.1 200 OK\r\n"; play() adds the framing header and the
    // blank line that ends the headers.
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const Header &header : headers)
        text += header.first + ": " + header.second + "\r\n";
    text += "Connection: close\r\n";
    // The framing header is completed when the answer is played (the length needs the later writes).
    m_steps.append({Kind::Head, text, 0, framing});
    return *this;
}

FakeProvider::Answer &FakeProvider::Answer::write(const QByteArray &bytes)
{
    m_steps.append({Kind::Write, bytes});
    return *this;
}

FakeProvider::Answer &FakeProvider::Answer::delay(int milliseconds)
{
    m_steps.append({Kind::Delay, {}, milliseconds});
    return *this;
}

FakeProvider::Answer &FakeProvider::Answer::end()
{
    m_steps.append({Kind::End, {}});
    return *this;
}

FakeProvider::Answer &FakeProvider::Answer::closeEarly()
{
    m_steps.append({Kind::CloseEarly, {}});
    return *this;
}

FakeProvider::Answer &FakeProvider::Answer::hold()
{
    m_steps.append({Kind::Hold, {}});
    return *this;
}

FakeProvider::Answer FakeProvider::Answer::sse(const QList<QByteArray> &lines, const QByteArray &lineEnd)
{
    Answer answer;
    // The default Chunked framing sends each line as its own HTTP chunk.
    answer.head(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
    for (const QByteArray &line : lines)
        answer.write(line + lineEnd);
    return answer.end();
}

FakeProvider::Answer FakeProvider::Answer::body(int status, const QByteArray &bytes, const QByteArray &contentType)
{
    Answer answer;
    answer.head(status, {{"Content-Type", contentType}}, Framing::ContentLength);
    return answer.write(bytes).end();
}

FakeProvider::Answer FakeProvider::Answer::redirect(int status, const QUrl &location)
{
    Answer answer;
    // No write follows, so the played answer carries Content-Length: 0.
    answer.head(status, {{"Location", location.toEncoded()}}, Framing::ContentLength);
    return answer.end();
}

// --- Canned bodies ---

QByteArray FakeProvider::chunkLine(const QString &content)
{
    return dataLine({{QStringLiteral("index"), 0},
                     {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), content}}},
                     {QStringLiteral("finish_reason"), QJsonValue::Null}});
}

QByteArray FakeProvider::roleChunkLine()
{
    return dataLine({{QStringLiteral("index"), 0},
                     {QStringLiteral("delta"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}}},
                     {QStringLiteral("finish_reason"), QJsonValue::Null}});
}

QByteArray FakeProvider::finishChunkLine()
{
    return dataLine({{QStringLiteral("index"), 0},
                     {QStringLiteral("delta"), QJsonObject()},
                     {QStringLiteral("finish_reason"), QStringLiteral("stop")}});
}

QByteArray FakeProvider::completionBody(const QString &content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("message"), message},
                             {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
    const QJsonObject completion{
        {QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
        {QStringLiteral("object"), QStringLiteral("chat.completion")},
        {QStringLiteral("created"), 1700000000},
        {QStringLiteral("model"), QStringLiteral("gpt-4o-mini")},
        {QStringLiteral("choices"), QJsonArray{choice}},
    };
    return QJsonDocument(completion).toJson(QJsonDocument::Compact);
}

// --- Server ---

FakeProvider::FakeProvider(QObject *parent)
    : FakeProvider(new QTcpServer, QHostAddress(QHostAddress::LocalHost), parent)
{
}

FakeProvider::FakeProvider(const QSslConfiguration &tls, const QHostAddress &address, QObject *parent)
    : FakeProvider(
        [&tls] {
            // Built in a lambda because the delegating constructor needs the server as an
            // argument.
            auto *server = new QSslServer;
            server->setSslConfiguration(tls);
            return server;
        }(),
        address, parent)
{
}

FakeProvider::FakeProvider(QTcpServer *server, const QHostAddress &address, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    m_server->setParent(this);
    // IPv6 literals need brackets in a URL: ::1 becomes [::1].
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    m_origin = (qobject_cast<QSslServer *>(server) ? QStringLiteral("https://") : QStringLiteral("http://")) + host;
    setDefaultAnswer(Answer::body(500, R"({"error":{"message":"no scripted answer"}})"));
    // A TLS server hands over a connection once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeProvider::accept);
    // Port 0 lets the system pick a free port; failing to listen aborts the whole test run.
    if (!m_server->listen(address, 0))
        qFatal("FakeProvider cannot listen: %s", qPrintable(m_server->errorString()));
}

FakeProvider::~FakeProvider() = default;

quint16 FakeProvider::port() const
{
    return m_server->serverPort();
}

QUrl FakeProvider::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1:%2%3").arg(m_origin).arg(port()).arg(path));
}

void FakeProvider::enqueue(const Answer &answer)
{
    m_answers.enqueue(answer);
}

void FakeProvider::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection(socket);
        connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { readRequest(connection); });
        // Deleting the socket later also deletes its Connection, which is its child.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            Q_EMIT connectionClosed();
        });
        // Over TLS the request may have come in with the end of the handshake.
        if (socket->bytesAvailable() > 0)
            readRequest(connection);
    }
}

void FakeProvider::readRequest(Connection *connection)
{
    // Bytes keep being appended while answering, but no second request is parsed on this
    // connection.
    connection->received += connection->socket->readAll();
    if (connection->answering)
        return;
    const qsizetype headerEnd = connection->received.indexOf("\r\n\r\n");
    // The header block is not complete yet, so this waits for the next readyRead.
    if (headerEnd < 0)
        return;
    Request request;
    // Splitting on \n leaves a trailing \r on each line, which trimmed() removes below.
    const QList<QByteArray> lines = connection->received.left(headerEnd).split('\n');
    // A request line "POST /v1/chat/completions?x=1 HTTP/1.1" gives method POST and path
    // /v1/chat/completions?x=1.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // A line with no colon, or one that starts with it, is skipped.
        if (colon > 0)
            request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    // Without a Content-Length header the length is 0 and the body is empty; a chunked request
    // body is not decoded.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // With the header ending at offset 100 and a length of 50, 154 bytes are needed, four of them
    // for the \r\n\r\n.
    if (connection->received.size() < headerEnd + 4 + length)
        return;
    request.body = connection->received.mid(headerEnd + 4, length);

    // Set before playing so that further reads cannot start a second answer.
    connection->answering = true;
    // Answers are taken in the order that requests complete, across all connections.
    connection->answer = m_answers.isEmpty() ? m_defaultAnswer : m_answers.dequeue();
    // The request is recorded and announced before any byte of the answer goes out.
    m_requests.append(request);
    Q_EMIT requestReceived();
    play(connection);
}

void FakeProvider::play(Connection *connection)
{
    // The loop starts at connection->step, so a call from a delay timer or from resumeHeld() picks
    // up after the step that stopped it. An answer without end() leaves the connection open after
    // its last step.
    const QList<Answer::Step> &steps = connection->answer.m_steps;
    while (connection->step < steps.size()) {
        const Answer::Step &step = steps.at(connection->step++);
        switch (step.kind) {
        case Answer::Kind::Head: {
            connection->chunked = step.framing == Answer::Framing::Chunked;
            QByteArray head = step.bytes;
            if (connection->chunked) {
                head += "Transfer-Encoding: chunked\r\n";
            } else if (step.framing == Answer::Framing::ContentLength) {
                // Sums every later Write, including those after delays or holds: head,
                // write("abc"), delay, write("de"), end gives Content-Length: 5.
                qsizetype length = 0;
                for (qsizetype i = connection->step; i < steps.size(); ++i)
                    length += steps.at(i).kind == Answer::Kind::Write ? steps.at(i).bytes.size() : 0;
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
            connection->socket->write(head + "\r\n");
            break;
        }
        case Answer::Kind::Write:
            writeFramed(connection, step.bytes);
            break;
        case Answer::Kind::Delay:
            // The connection is the timer's context, so the timer is dropped if the socket and its
            // Connection are deleted first.
            QTimer::singleShot(step.milliseconds, connection, [this, connection] { play(connection); });
            return;
        case Answer::Kind::End:
            if (connection->chunked)
                connection->socket->write("0\r\n\r\n");
            // The socket closes only after its pending writes have been sent.
            connection->socket->disconnectFromHost();
            Q_EMIT answerPlayed();
            return;
        case Answer::Kind::CloseEarly:
            // No terminating chunk is written, and with ContentLength framing the client may get
            // fewer bytes than were announced.
            connection->socket->disconnectFromHost();
            Q_EMIT answerPlayed();
            return;
        case Answer::Kind::Hold:
            // Kept as a QPointer, which turns null if the connection is destroyed before
            // resumeHeld().
            m_held.append(connection);
            return;
        }
    }
}

void FakeProvider::resumeHeld()
{
    // The list is emptied before playing, so an answer that holds again lands in the fresh list
    // rather than the one being iterated.
    const QList<QPointer<Connection>> held = std::exchange(m_held, {});
    for (const QPointer<Connection> &connection : held) {
        if (connection)
            play(connection);
    }
}

void FakeProvider::writeFramed(Connection *connection, const QByteArray &bytes)
{
    // An empty write is skipped because, as a chunk, it would be the zero-length chunk that ends
    // the body.
    if (bytes.isEmpty())
        return;
    if (connection->chunked)
        connection->socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    else
        connection->socket->write(bytes);
}
