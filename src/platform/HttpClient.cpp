#include "platform/HttpClient.h"

#include "platform/FailedHttpReply.h"
#include "platform/HttpBackend.h"
#include "platform/HttpReply.h"
#include "platform/Log.h"
#include "platform/ModuleDependencies.h"
#include "platform/PendingHttpReply.h"

#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QPluginLoader>
#include <QThreadPool>

#include <map>
#include <memory>

KIVO_LOGGING_CATEGORY(lcHttpClient, HttpClient)

namespace {

// The module at one path, opened once on a pool thread by whoever asks first.
struct ModuleOpening {
    bool started = false;
    // Guarded by openingsMutex(); backend and failure are written before it is set, and not after.
    bool done = false;
    HttpBackend *backend = nullptr;
    QString failure;
    // Finished once done is set: what a request made meanwhile waits for, on its own thread.
    QFuture<void> finished;
};

QMutex &openingsMutex()
{
    static QMutex mutex;
    return mutex;
}

QString openingFailure(const QString &path, const QPluginLoader &loader, const QObject *root)
{
    if (root)
        return QStringLiteral("%1 is not Kivo's network module.").arg(path);
    const QString reason = loader.errorString();
    return reason.contains(path) ? reason : QStringLiteral("%1: %2").arg(path, reason);
}

void open(const QString &path, ModuleOpening &opening)
{
    // This file and no other: the loader would try variants of a missing name, or search Qt's plugin
    // folders for a relative one.
    if (!QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile()) {
        opening.failure = QStringLiteral("%1 is missing.").arg(path);
    } else {
        // Its libraries first, one at a time, so that the loader's lock, which the GUI thread may be waiting
        // for, is held for one library at a time.
        ModuleDependencies::open(path);
        // Never unloaded: its backend and replies run its code until the process ends. Every symbol is
        // bound now, so that a module that does not fit this executable fails here, not mid-request.
        QPluginLoader loader(path);
        loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
        QObject *root = loader.instance();
        opening.backend = qobject_cast<HttpBackend *>(root);
        if (!opening.backend)
            opening.failure = openingFailure(path, loader, root);
    }
    if (opening.backend)
        qCDebug(lcHttpClient).noquote() << "network module opened:" << path;
    else
        qCWarning(lcHttpClient).noquote() << "Kivo's network module could not be loaded:" << opening.failure;
}

// The opening of the module at path, started on a pool thread unless it was before; never waits for
// it. When done is true, its backend and failure can be read from any thread.
ModuleOpening &startOpening(const QString &path, bool *done = nullptr)
{
    static std::map<QString, ModuleOpening> openings;
    QMutexLocker lock(&openingsMutex());
    ModuleOpening &opening = openings[path];
    if (!opening.started) {
        opening.started = true;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        opening.finished = promise->future();
        QThreadPool::globalInstance()->start([path, &opening, promise] {
            open(path, opening);
            {
                QMutexLocker lock(&openingsMutex());
                opening.done = true;
            }
            promise->finish();
        });
    }
    if (done)
        *done = opening.done;
    return opening;
}

// The request sent through the opened module, or a reply that fails with the reason it could not be.
HttpReply *sendThrough(const ModuleOpening &opening, const HttpRequest &request, QObject *parent)
{
    if (!opening.backend) {
        return new FailedHttpReply(
            QStringLiteral("Kivo's network module could not be loaded: %1").arg(opening.failure), parent);
    }
    HttpReply *reply = opening.backend->send(request);
    reply->setParent(parent);
    return reply;
}

}

QString HttpClient::defaultModulePath()
{
    // The running executable's folder, links resolved (as QCoreApplication::applicationDirPath() finds
    // it, but without needing the application object).
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QLatin1Char('/')
        + QStringLiteral(KIVO_NETWORK_MODULE_NAME);
    return path;
}

void HttpClient::preload(const QString &modulePath)
{
    startOpening(modulePath);
}

HttpClient::HttpClient(QString modulePath)
    : m_modulePath(std::move(modulePath))
{
}

HttpClient::~HttpClient()
{
    for (const QPointer<HttpReply> &reply : std::as_const(m_replies)) {
        if (reply)
            reply->close();
    }
}

HttpReply *HttpClient::send(const HttpRequest &request, QObject *parent)
{
    HttpReply *reply = nullptr;
    if (m_backend) {
        reply = m_backend->send(request);
        reply->setParent(parent);
    } else {
        bool done = false;
        const ModuleOpening &opening = startOpening(m_modulePath, &done);
        if (done) {
            m_backend = opening.backend;
            reply = sendThrough(opening, request, parent);
        } else {
            // The opening is under way: the request goes once it is done.
            reply = new PendingHttpReply(
                opening.finished, [&opening, request](QObject *owner) { return sendThrough(opening, request, owner); },
                parent);
        }
    }
    m_replies.removeIf([](const QPointer<HttpReply> &sent) { return sent.isNull(); });
    m_replies.append(reply);
    return reply;
}
