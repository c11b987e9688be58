#include "platform/SingleInstance.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

KIVO_LOGGING_CATEGORY(lcSingleInstance, SingleInstance)

namespace {

const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int idleConnectionMilliseconds = 2000;
constexpr int retryMilliseconds = 50;

bool peerIsSameUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
    , m_lock(m_folder + u'/' + AppIdentity::bundleIdentifier + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return m_folder + u'/' + AppIdentity::bundleIdentifier + QStringLiteral(".socket");
}

bool SingleInstance::claim()
{
    if (!m_lock.tryLock(0))
        return false;
    // The lock is ours, so a socket file left behind belongs to an instance that has ended.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        qCWarning(lcSingleInstance) << "Cannot listen for later launches:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            qCWarning(lcSingleInstance) << "Refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(idleConnectionMilliseconds, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < activateMessage.size())
        return;
    const QByteArray message = socket->read(activateMessage.size());
    socket->abort();
    if (message == activateMessage)
        Q_EMIT activateRequested();
    else
        qCWarning(lcSingleInstance) << "Ignored an unknown message from a later launch";
}

bool SingleInstance::activateRunningInstance() const
{
    // Runs in a launch that is about to end, before any window: a short wait is fine here.
    // The first instance may still be starting, so a missing socket is tried again.
    QDeadlineTimer deadline(activationTimeoutMilliseconds);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryMilliseconds);
    }
    socket.write(activateMessage);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    socket.disconnectFromServer();
    return true;
}
