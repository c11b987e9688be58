#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class HttpBackend;
class HttpReply;
class QObject;
struct HttpRequest;

// Sends HTTP requests through Kivo's network module, a Qt plugin opened the first time a request needs
// it (or by preload(), once a message is being written), so that Kivo at rest does not map libcurl and what it brings. The module
// is opened once per process and path, on a pool thread. Lives on the thread that sends its requests.
class HttpClient {
public:
    // The module beside the executable (where the build writes it and the installation puts it); no
    // other place is looked at.
    static QString defaultModulePath();
    // Opens the module on a pool thread, so that the first request does not wait for it.
    static void preload(const QString &modulePath = defaultModulePath());

    explicit HttpClient(QString modulePath = defaultModulePath());
    // Replies still running end quietly (HttpReply::close()).
    ~HttpClient();

    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts the request, without waiting for the module: a request made while it is being opened goes
    // once it is open. When the module cannot be opened the reply fails on a later event-loop turn.
    HttpReply *send(const HttpRequest &request, QObject *parent = nullptr);

private:
    QString m_modulePath;
    HttpBackend *m_backend = nullptr;
    QList<QPointer<HttpReply>> m_replies;
};
