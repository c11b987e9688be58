#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <unordered_map>

class CurlHttpReply;
class QSocketNotifier;

// The transfers of one thread, on one curl multi handle driven by that thread's Qt event loop: curl
// names the sockets to watch and the time of its next timeout; a QSocketNotifier per socket and a
// QTimer call it back. The multi handle's connection cache serves every request of the thread, so that
// a provider's connection is kept and used again (HTTP/1.1 keep-alive, one HTTP/2 connection for
// concurrent requests), and a share handle keeps TLS sessions and resolved names for new connections.
// A connection idle for idleConnectionLifetime is not used again (curl closes it when it next looks),
// and once the thread has had no transfer for that long every kept connection is closed.
//
// Replies hold it (shared), so it outlives its thread's storage while a reply still uses it.
class CurlMulti final : public QObject, public std::enable_shared_from_this<CurlMulti> {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds idleConnectionLifetime{180};

    // The multi handle of the calling thread, made on its first use there.
    static std::shared_ptr<CurlMulti> forThisThread();

    CurlMulti();
    ~CurlMulti() override;

    // Applies what every transfer shares (the share handle, the connection age) to easy.
    void prepare(CURL *easy) const;
    // Starts the transfer; reply hears of its end through CurlHttpReply::transferDone().
    void add(CURL *easy, CurlHttpReply *reply);
    // Ends the transfer now, wherever it is: a connection in the middle of an answer is closed. Never
    // call it from inside one of curl's callbacks.
    void remove(CURL *easy);

private:
    struct SocketWatch {
        QPointer<QSocketNotifier> read;
        QPointer<QSocketNotifier> write;
    };

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *, long milliseconds, void *self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void reportDone();
    void closeIdleConnections();
    void ensureMulti();

    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer m_timeout;
    QTimer m_idle;
    std::unordered_map<curl_socket_t, SocketWatch> m_sockets;
    QHash<CURL *, CurlHttpReply *> m_transfers;
};
