/*
 * Stands in for an HTTP reply until an asynchronous opening finishes, then calls the send function
 * once and forwards the real reply's readyRead, finished and downloadProgress signals. Every
 * accessor goes to m_sent once it exists and otherwise reports an empty, unsent state. abort() and
 * close() also go to m_sent once it exists. Before that they set a flag and call end(), so
 * opened() never sends.
 */
#include "platform/PendingHttpReply.h"

PendingHttpReply::PendingHttpReply(const QFuture<void> &opening, std::function<HttpReply *(QObject *parent)> send,
                                   QObject *parent)
    : HttpReply(parent)
    , m_send(std::move(send))
{
    // The watcher tells this thread through its event loop, on a later turn even when the opening is
    // done already, and nothing once this reply is gone.
    connect(&m_opening, &QFutureWatcher<void>::finished, this, &PendingHttpReply::opened);
    m_opening.setFuture(opening);
}

void PendingHttpReply::opened()
{
    // This guards against sending after abort or close, and against sending twice.
    if (m_aborted || m_closed || m_sent)
        return;
    // send gets this as the parent. m_sent is a QPointer, so it reads as null if that reply is
    // deleted first.
    m_sent = m_send(this);
    // Clearing m_send releases whatever the send function captured.
    m_send = nullptr;
    connect(m_sent, &HttpReply::readyRead, this, &HttpReply::readyRead);
    connect(m_sent, &HttpReply::finished, this, &HttpReply::finished);
    connect(m_sent, &HttpReply::downloadProgress, this, &HttpReply::downloadProgress);
}

int PendingHttpReply::statusCode() const
{
    return m_sent ? m_sent->statusCode() : 0;
}

QByteArray PendingHttpReply::rawHeader(const QByteArray &name) const
{
    return m_sent ? m_sent->rawHeader(name) : QByteArray();
}

HttpError PendingHttpReply::error() const
{
    if (m_sent)
        return m_sent->error();
    // Before sending, an ended request reports Other, and a pending one reports no error yet.
    return m_aborted || m_closed ? HttpError::Other : HttpError::None;
}

QString PendingHttpReply::errorString() const
{
    if (m_sent)
        return m_sent->errorString();
    if (m_closed)
        return QStringLiteral("The request was closed.");
    return m_aborted ? QStringLiteral("Operation canceled") : QString();
}

qint64 PendingHttpReply::bytesAvailable() const
{
    return m_sent ? m_sent->bytesAvailable() : 0;
}

QByteArray PendingHttpReply::read(qint64 maxBytes)
{
    return m_sent ? m_sent->read(maxBytes) : QByteArray();
}

QByteArray PendingHttpReply::readAll()
{
    return m_sent ? m_sent->readAll() : QByteArray();
}

bool PendingHttpReply::isOpen() const
{
    if (m_sent)
        return m_sent->isOpen();
    return !m_aborted && !m_closed;
}

void PendingHttpReply::abort()
{
    if (m_sent) {
        m_sent->abort();
        return;
    }
    if (m_aborted || m_closed)
        return;
    m_aborted = true;
    end();
    // finished is emitted here because no real reply will ever emit it. close() emits nothing.
    Q_EMIT finished();
}

void PendingHttpReply::close()
{
    if (m_sent) {
        m_sent->close();
        return;
    }
    m_closed = true;
    end();
}

void PendingHttpReply::end()
{
    // Disconnecting from the watcher stops opened() from running when the opening finishes.
    m_opening.disconnect(this);
    m_send = nullptr;
}
