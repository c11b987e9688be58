#pragma once

#include "platform/HttpBackendReply.h"
#include "platform/HttpReplyEvents.h"

#include <QObject>

#include <memory>

// One request sent through an HttpClient, as its caller sees it: the status, headers and body of the
// answer as they arrive, with signals on the thread that sent it. When the network module could not be
// opened it holds no transfer and finishes on the next event-loop turn with the reason.
//
// The caller owns it (or its parent does). Deleting it aborts the transfer without a signal; from
// inside one of its own signals use deleteLater().
class HttpReply : public QObject, private HttpReplyEvents {
    Q_OBJECT
public:
    ~HttpReply() override;

    // 0 until the status line is in, and when none came.
    int statusCode() const;
    // Empty when absent.
    QByteArray rawHeader(const QByteArray &name) const;
    HttpError error() const;
    QString errorString() const;
    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxBytes);
    QByteArray readAll();
    bool isOpen() const;
    // Ends the transfer; finished() comes before this returns, unless it had come already.
    void abort();

Q_SIGNALS:
    void readyRead();
    void finished();
    void downloadProgress(qint64 received, qint64 total);

private:
    friend class HttpClient;

    explicit HttpReply(QObject *parent);
    // Fails with this reason on the next event-loop turn.
    void failSoon(const QString &reason);

    void onReadyRead() override;
    void onFinished() override;
    void onDownloadProgress(qint64 received, qint64 total) override;

    std::unique_ptr<HttpBackendReply> m_transfer;
    QString m_failure;
    bool m_finished = false;
};
