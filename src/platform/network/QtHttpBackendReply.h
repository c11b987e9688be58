#pragma once

#include "platform/HttpBackendReply.h"

#include <QPointer>

class HttpReplyEvents;
class QNetworkReply;

// A QNetworkReply behind the module's plain reply interface; its signals become calls on the events.
// The manager may delete the reply first (when its backend goes), so it is held weakly.
class QtHttpBackendReply final : public HttpBackendReply {
public:
    QtHttpBackendReply(QNetworkReply *reply, HttpReplyEvents &events);
    ~QtHttpBackendReply() override;

    int statusCode() const override;
    QByteArray rawHeader(const QByteArray &name) const override;
    HttpError error() const override;
    QString errorString() const override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 maxBytes) override;
    QByteArray readAll() override;
    bool isOpen() const override;
    void abort() override;

private:
    QPointer<QNetworkReply> m_reply;
};
