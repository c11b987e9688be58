#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// How a transfer ended.
enum class HttpError { None, Timeout, Other };

// One request sent through an HttpClient, as its caller sees it: the status, headers and body of the
// answer as they arrive, and how the transfer ended, with signals on the thread that sent it. The
// network module's reply implements it; so do the reply that fails at once when the module could not
// be opened, and the one that sends once the module is open.
//
// The caller owns it (or its parent does). Deleting it aborts the transfer without a signal; from
// inside one of its own signals use deleteLater().
class HttpReply : public QObject {
    Q_OBJECT
public:
    ~HttpReply() override;

    // The HTTP status code; 0 until the status line is in, and when none came.
    virtual int statusCode() const = 0;
    // Test seam: only the tests read headers (of redirects, folded ones).
    // The value of a response header, name compared case-insensitively; empty when absent.
    virtual QByteArray rawHeader(const QByteArray &name) const = 0;
    virtual HttpError error() const = 0;
    virtual QString errorString() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual QByteArray readAll() = 0;
    // False once the transfer was aborted or closed.
    virtual bool isOpen() const = 0;
    // Ends the transfer; finished() comes before this returns, unless it had come already.
    virtual void abort() = 0;
    // Ends the transfer without a signal, for a client that is going: from then on the reply reads as
    // closed (no status, no body) and says nothing more.
    virtual void close() = 0;

Q_SIGNALS:
    // More of the body can be read.
    void readyRead();
    // The transfer ended: completed, failed or aborted. Emitted once.
    void finished();
    // total is -1 while the length is unknown.
    void downloadProgress(qint64 received, qint64 total);

protected:
    explicit HttpReply(QObject *parent = nullptr);
};
