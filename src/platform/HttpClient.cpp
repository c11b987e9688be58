#include "platform/HttpClient.h"

#include "platform/FailedHttpReply.h"
#include "platform/HttpBackend.h"
#include "platform/HttpReply.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QMutex>
#include <QPluginLoader>
#include <QThreadPool>

#include <map>
#include <mutex>

KIVO_LOGGING_CATEGORY(lcHttpClient, HttpClient)

namespace {

// The module at one path, opened by whichever thread asks first; later askers wait for that opening.
struct ModuleOpening {
    std::once_flag once;
    HttpBackend *backend = nullptr;
    QString failure;
};

QString openingFailure(const QString &path, const QPluginLoader &loader, const QObject *root)
{
    if (root)
        return QStringLiteral("%1 is not Kivo's network module.").arg(path);
    const QString reason = loader.errorString();
    return reason.contains(path) ? reason : QStringLiteral("%1: %2").arg(path, reason);
}

const ModuleOpening &openModule(const QString &path)
{
    static QMutex mutex;
    static std::map<QString, ModuleOpening> openings;
    ModuleOpening *opening = nullptr;
    {
        QMutexLocker lock(&mutex);
        opening = &openings[path];
    }
    std::call_once(opening->once, [opening, &path] {
        // This file and no other: the loader would try variants of a missing name, or search Qt's plugin
        // folders for a relative one.
        if (!QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile()) {
            opening->failure = QStringLiteral("%1 is missing.").arg(path);
        } else {
            // Never unloaded: its backend and replies run its code until the process ends. Every symbol
            // is bound now, so that a module that does not fit this executable fails here, not mid-request.
            QPluginLoader loader(path);
            loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
            QObject *root = loader.instance();
            opening->backend = qobject_cast<HttpBackend *>(root);
            if (!opening->backend)
                opening->failure = openingFailure(path, loader, root);
        }
        if (opening->backend)
            qCDebug(lcHttpClient).noquote() << "network module opened:" << path;
        else
            qCWarning(lcHttpClient).noquote() << "Kivo's network module could not be loaded:" << opening->failure;
    });
    return *opening;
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
    QThreadPool::globalInstance()->start([modulePath] { openModule(modulePath); });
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
    if (!m_backend) {
        const ModuleOpening &module = openModule(m_modulePath);
        if (!module.backend) {
            return new FailedHttpReply(
                QStringLiteral("Kivo's network module could not be loaded: %1").arg(module.failure), parent);
        }
        m_backend = module.backend;
    }
    HttpReply *reply = m_backend->send(request);
    reply->setParent(parent);
    m_replies.removeIf([](const QPointer<HttpReply> &sent) { return sent.isNull(); });
    m_replies.append(reply);
    return reply;
}
