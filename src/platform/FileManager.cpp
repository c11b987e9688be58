/*
 * Shows a folder in the user's file manager, first through the FileManager1 ShowFolders call on
 * the session bus. When there is no bus or the call fails, it falls back to xdg-open through a
 * replaceable launcher, and emits showFolderFailed when even that cannot start.
 */
#include "platform/FileManager.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

KIVO_LOGGING_CATEGORY(lcFileManager, FileManager)

namespace {
constexpr int callTimeoutMs = 5000;

bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
}

FileManager &FileManager::shared()
{
    static FileManager instance;
    return instance;
}

FileManager::FileManager(Launcher launcher, QObject *parent)
    : QObject(parent), m_launcher(launcher ? std::move(launcher) : Launcher(startDetached))
{
}

void FileManager::showFolder(const QString &path)
{
    // Made absolute so that the file URL and the xdg-open argument do not depend on the working
    // directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithXdgOpen(absolute);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, absolute] {
        // deleteLater rather than delete, because the watcher is still emitting finished.
        watcher->deleteLater();
        if (watcher->isError()) {
            qCInfo(lcFileManager) << "File manager service unavailable:" << watcher->error().name();
            openWithXdgOpen(absolute);
        }
    });
}

void FileManager::openWithXdgOpen(const QString &path)
{
    if (m_launcher(QStringLiteral("xdg-open"), {path}))
        return;
    qCWarning(lcFileManager) << "Could not start xdg-open";
    // The path reported here is the absolute one, whichever route led to it.
    Q_EMIT showFolderFailed(path);
}
