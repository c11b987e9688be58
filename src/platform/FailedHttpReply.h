#pragma once

#include "platform/HttpReply.h"

// A reply that holds no transfer and fails with its reason on the next event-loop turn, or when it is
// aborted before: what HttpClient hands out when the network module could not be opened.
class FailedHttpReply final : public HttpReply {
    Q_OBJECT
public:
    FailedHttpReply(QString reason, QObject *parent);

    int statusCode() const override { return 0; }
    QByteArray rawHeader(const QByteArray &) const override { return {}; }
    HttpError error() const override { return HttpError::Other; }
    QString errorString() const override { return m_reason; }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray read(qint64) override { return {}; }
    QByteArray readAll() override { return {}; }
    bool isOpen() const override { return false; }
    void abort() override;
    void close() override;

private:
    void finish();

    QString m_reason;
    bool m_finished = false;
};
