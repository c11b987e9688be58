#pragma once

#include "platform/HttpReply.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <functional>

// A request made while the network module is still being opened on a pool thread: the reply
// HttpClient hands out at once, so that the sending thread never waits for the opening. Once the
// opening is done it sends the request from its own thread and passes on what the module's reply
// (or the reply that fails when the module could not be opened) says. Ended before that (aborted,
// closed or deleted), it sends nothing.
class PendingHttpReply final : public HttpReply {
    Q_OBJECT
public:
    // send makes the reply to pass on, with the parent it is given; called once opening is finished.
    PendingHttpReply(const QFuture<void> &opening, std::function<HttpReply *(QObject *parent)> send, QObject *parent);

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
    void opened();
    void end();

    QFutureWatcher<void> m_opening;
    std::function<HttpReply *(QObject *parent)> m_send;
    QPointer<HttpReply> m_sent;
    bool m_aborted = false;
    bool m_closed = false;
};
