#pragma once

#include <QString>

#include <memory>

class HttpBackend;
class HttpReply;
class QObject;
struct HttpRequest;

// Sends HTTP requests through Kivo's network module, a shared object opened the first time a request
// needs it (or by preload() once the window is up), so that starting Kivo does not map Qt Network. The
// module is opened once per process and path, from any thread; each client has a backend of its own,
// made by its first request. Lives on the thread that sends its requests.
class HttpClient {
public:
    // The module next to the executable, else the one the build wrote.
    static QString defaultModulePath();
    // Opens the module on a pool thread, so that the first request does not wait for it.
    static void preload(const QString &modulePath = defaultModulePath());

    explicit HttpClient(QString modulePath = defaultModulePath());
    ~HttpClient();

    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts the request. When the module cannot be opened the reply fails on the next event-loop turn.
    HttpReply *send(const HttpRequest &request, QObject *parent = nullptr);

private:
    QString m_modulePath;
    std::unique_ptr<HttpBackend> m_backend;
};
