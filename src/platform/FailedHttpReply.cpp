#include "platform/FailedHttpReply.h"

FailedHttpReply::FailedHttpReply(QString reason, QObject *parent)
    : HttpReply(parent)
    , m_reason(std::move(reason))
{
    // The caller connects to the reply once it has it.
    QMetaObject::invokeMethod(this, &FailedHttpReply::finish, Qt::QueuedConnection);
}

void FailedHttpReply::abort()
{
    finish();
}

void FailedHttpReply::close()
{
    m_finished = true;
}

void FailedHttpReply::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}
