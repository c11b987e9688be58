/*
 * Adapts a QNetworkReply to the HttpBackendReply interface. Its signals are forwarded to an
 * HttpReplyEvents, and every query reads through a QPointer, giving a neutral value (0, empty,
 * Other, closed) once the manager has deleted the reply.
 */
#include "platform/network/QtHttpBackendReply.h"

#include "platform/HttpReplyEvents.h"

#include <QNetworkReply>

QtHttpBackendReply::QtHttpBackendReply(QNetworkReply *reply, HttpReplyEvents &events)
    : m_reply(reply)
{
    // The connections use the reply as their context, so they end when the reply is deleted. The
    // lambdas hold only a raw pointer to the events object.
    HttpReplyEvents *target = &events;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [target] { target->onReadyRead(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [target] { target->onFinished(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [target](qint64 received, qint64 total) { target->onDownloadProgress(received, total); });
}

QtHttpBackendReply::~QtHttpBackendReply()
{
    if (!m_reply)
        return;
    // Disconnected before abort(), so the finished signal that abort() emits does not reach the
    // events while this wrapper is being destroyed.
    m_reply->disconnect();
    m_reply->abort();
    // Possibly inside one of the reply's own signals.
    m_reply->deleteLater();
}

int QtHttpBackendReply::statusCode() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray QtHttpBackendReply::rawHeader(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

HttpError QtHttpBackendReply::error() const
{
    // A reply already deleted reports Other, with the fixed text that errorString() gives.
    if (!m_reply)
        return HttpError::Other;
    switch (m_reply->error()) {
    case QNetworkReply::NoError:
        return HttpError::None;
    // A transfer timeout aborts the reply, which Qt reports as cancelled.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return HttpError::Timeout;
    default:
        return HttpError::Other;
    }
}

QString QtHttpBackendReply::errorString() const
{
    return m_reply ? m_reply->errorString() : QStringLiteral("The request was closed.");
}

qint64 QtHttpBackendReply::bytesAvailable() const
{
    return m_reply ? m_reply->bytesAvailable() : 0;
}

QByteArray QtHttpBackendReply::read(qint64 maxBytes)
{
    return m_reply ? m_reply->read(maxBytes) : QByteArray();
}

QByteArray QtHttpBackendReply::readAll()
{
    return m_reply ? m_reply->readAll() : QByteArray();
}

bool QtHttpBackendReply::isOpen() const
{
    return m_reply && m_reply->isOpen();
}

void QtHttpBackendReply::abort()
{
    if (m_reply)
        m_reply->abort();
}
