#pragma once

#include "engine/OpenAIServiceError.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class ChatCompletionClient;
class HttpReply;

// One chat-completion request: a POST of a JSON body to the client's endpoint, with the API key as
// bearer token. Subclasses read the body of a 200 answer; any other status is read to the end and
// fails the request as "status code N [message]". Redirects are followed by the network module within
// the provider's origin only (the key is meant for it alone); one that leads elsewhere fails the
// request. A key with a control character inside is never sent. A stalled transfer fails as a timeout
// after the client's timeout; abort() never reports anything.
//
// The caller owns the object. Deleting it aborts the request; from inside one of its own signals
// use deleteLater().
class ChatExchange : public QObject {
    Q_OBJECT
public:
    ~ChatExchange() override;

    // Ends the request at once. No signal is emitted afterwards.
    void abort();
    // True once the request has finished, failed or been aborted.
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void failed(const OpenAIServiceError &error);

protected:
    explicit ChatExchange(QObject *parent);

    // Sends the body through the client; failures of the URL arrive on the next event-loop turn.
    void start(std::shared_ptr<const ChatCompletionClient> client, const QByteArray &body);
    // Fails on the next event-loop turn, so that the caller can connect first.
    void failSoon(const OpenAIServiceError &error);
    // Marks the request done and emits failed().
    void fail(const OpenAIServiceError &error);
    // Marks the request done and lets go of the network reply; subclasses call it before they
    // emit their own end signal.
    void markDone();

    // Up to maxBytes (all with -1) of the body of a 200 answer that have arrived and not been read yet.
    QByteArray readBody(qint64 maxBytes = -1);
    // True once the whole body of a 200 answer has arrived and been read.
    bool bodyFinished() const;
    // The media type of a 200 answer ("text/event-stream"), lower case, without parameters; empty when
    // the answer named none.
    const QByteArray &mediaType() const { return m_mediaType; }
    // More of the body of a 200 answer can be read, or it has finished.
    virtual void bodyAvailable() = 0;

private:
    void send(const QUrl &url);
    void readAvailable();
    void replyFinished();
    void takeStatus();
    void failTransport(const QString &reason);
    void dropReply();

    std::shared_ptr<const ChatCompletionClient> m_client;
    QByteArray m_body;
    QPointer<HttpReply> m_reply;
    int m_status = 0; // of the current reply, once its headers are in
    QByteArray m_mediaType;
    QByteArray m_errorBody;
    bool m_replyFinished = false; // the current reply ended with status 200 and no error
    bool m_done = false;
};
