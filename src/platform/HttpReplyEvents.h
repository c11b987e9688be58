#pragma once

#include <QtGlobal>

// What a reply of the network module tells its owner, on the thread that sent the request. Part of the
// boundary with the module: a plain interface, nothing the module would need from the executable.
class HttpReplyEvents {
public:
    // More of the body can be read.
    virtual void onReadyRead() = 0;
    // The transfer ended: completed, failed or aborted. Called once.
    virtual void onFinished() = 0;
    // total is -1 while the length is unknown.
    virtual void onDownloadProgress(qint64 received, qint64 total) = 0;

protected:
    ~HttpReplyEvents() = default;
};
