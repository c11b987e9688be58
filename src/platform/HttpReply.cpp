#include "platform/HttpReply.h"

HttpReply::HttpReply(QObject *parent)
    : QObject(parent)
{
}

HttpReply::~HttpReply() = default;

void HttpReply::failSoon(const QString &reason)
{
    m_failure = reason;
    QMetaObject::invokeMethod(
        this, [this] {
            if (!m_finished)
                onFinished();
        },
        Qt::QueuedConnection);
}

int HttpReply::statusCode() const
{
    return m_transfer ? m_transfer->statusCode() : 0;
}

QByteArray HttpReply::rawHeader(const QByteArray &name) const
{
    return m_transfer ? m_transfer->rawHeader(name) : QByteArray();
}

HttpError HttpReply::error() const
{
    return m_transfer ? m_transfer->error() : HttpError::Other;
}

QString HttpReply::errorString() const
{
    return m_transfer ? m_transfer->errorString() : m_failure;
}

qint64 HttpReply::bytesAvailable() const
{
    return m_transfer ? m_transfer->bytesAvailable() : 0;
}

QByteArray HttpReply::read(qint64 maxBytes)
{
    return m_transfer ? m_transfer->read(maxBytes) : QByteArray();
}

QByteArray HttpReply::readAll()
{
    return m_transfer ? m_transfer->readAll() : QByteArray();
}

bool HttpReply::isOpen() const
{
    return m_transfer && m_transfer->isOpen();
}

void HttpReply::abort()
{
    if (m_transfer)
        m_transfer->abort();
    else if (!m_finished)
        onFinished();
}

void HttpReply::onReadyRead()
{
    Q_EMIT readyRead();
}

void HttpReply::onFinished()
{
    m_finished = true;
    Q_EMIT finished();
}

void HttpReply::onDownloadProgress(qint64 received, qint64 total)
{
    Q_EMIT downloadProgress(received, total);
}
