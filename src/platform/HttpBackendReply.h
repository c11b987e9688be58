#pragma once

#include <QByteArray>
#include <QString>

// How a transfer ended.
enum class HttpError { None, Timeout, Other };

// A request in flight inside the network module, seen through a plain interface: the status and headers
// once they are in, the body as it arrives, and how the transfer ended. Deleting it aborts the transfer
// without telling its events.
class HttpBackendReply {
public:
    virtual ~HttpBackendReply() = default;

    // The HTTP status code; 0 until the status line is in or when none came.
    virtual int statusCode() const = 0;
    // The value of a response header, name compared case-insensitively; empty when absent.
    virtual QByteArray rawHeader(const QByteArray &name) const = 0;
    virtual HttpError error() const = 0;
    virtual QString errorString() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual QByteArray readAll() = 0;
    // False once the transfer was aborted.
    virtual bool isOpen() const = 0;
    // Ends the transfer at once; its events hear onFinished() before this returns, unless it had finished.
    virtual void abort() = 0;
};
