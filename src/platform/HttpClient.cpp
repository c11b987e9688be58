#include "platform/HttpClient.h"

#include "platform/HttpBackend.h"
#include "platform/HttpReply.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QThreadPool>

#include <map>
#include <mutex>

KIVO_LOGGING_CATEGORY(lcHttpClient, HttpClient)

namespace {

// The module at one path, opened by whichever thread asks first; later askers wait for that opening.
struct ModuleOpening {
    std::once_flag once;
    HttpBackend::Factory factory = nullptr;
    QString failure;
};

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
        // Never unloaded: backends and their replies run its code until the process ends.
        QLibrary library(path);
        if (!library.load())
            opening->failure = library.errorString();
        else if (QFunctionPointer factory = library.resolve(HttpBackend::factorySymbol))
            opening->factory = reinterpret_cast<HttpBackend::Factory>(factory);
        else
            opening->failure = library.errorString();
        if (opening->factory)
            qCDebug(lcHttpClient).noquote() << "network module opened:" << path;
        else
            qCWarning(lcHttpClient).noquote() << "Kivo's network module could not be loaded:" << opening->failure;
    });
    return *opening;
}

}

QString HttpClient::defaultModulePath()
{
    static const QString path = [] {
        if (QCoreApplication::instance()) {
            const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                + QStringLiteral(KIVO_NETWORK_MODULE_NAME);
            if (QFileInfo::exists(beside))
                return beside;
        }
        return QStringLiteral(KIVO_NETWORK_MODULE_PATH);
    }();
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

HttpClient::~HttpClient() = default;

HttpReply *HttpClient::send(const HttpRequest &request, QObject *parent)
{
    auto *reply = new HttpReply(parent);
    if (!m_backend) {
        const ModuleOpening &module = openModule(m_modulePath);
        if (!module.factory) {
            reply->failSoon(QStringLiteral("Kivo's network module could not be loaded: %1").arg(module.failure));
            return reply;
        }
        m_backend.reset(module.factory());
    }
    reply->m_transfer = m_backend->send(request, *reply);
    return reply;
}
