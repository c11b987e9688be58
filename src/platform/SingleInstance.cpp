#include "platform/SingleInstance.h"

#include "platform/ActivationConnection.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

KIVO_LOGGING_CATEGORY(lcSingleInstance, SingleInstance)

namespace {

const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int retryMilliseconds = 50;

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// The socket's address; false (and logged) when the path does not fit.
bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray encoded = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address->sun_path) {
        qCWarning(lcSingleInstance).nospace()
            << "The socket for later launches cannot be used: its path is " << encoded.size()
            << " bytes long, and the system takes at most " << sizeof address->sun_path - 1 << ": " << path;
        return false;
    }
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

bool peerIsSameUser(int descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

int remainingMilliseconds(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

// Connects to the running instance, trying again while it may still be starting; -1 at the deadline.
int connectBefore(const sockaddr_un &address, const QDeadlineTimer &deadline)
{
    while (true) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0)
            return -1;
        if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return descriptor;
        ::close(descriptor);
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(ulong(std::min(retryMilliseconds, remainingMilliseconds(deadline))));
    }
}

// Writes all of data, waiting for room until the deadline.
bool writeBefore(int descriptor, QByteArrayView data, const QDeadlineTimer &deadline)
{
    while (!data.isEmpty()) {
        const ssize_t written = ::send(descriptor, data.data(), size_t(data.size()), MSG_NOSIGNAL);
        if (written > 0) {
            data = data.sliced(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd room{descriptor, POLLOUT, 0};
        const int ready = ::poll(&room, 1, remainingMilliseconds(deadline));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0)
            return false;
    }
    return true;
}

}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
    , m_lock(m_folder + u'/' + AppIdentity::bundleIdentifier + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    // Connections still open are children and close with this object.
    if (m_listener < 0)
        return;
    delete m_listenerNotifier;
    ::close(m_listener);
    // The lock is still held, so the socket file is the one this instance made.
    ::unlink(QFile::encodeName(socketPath()).constData());
}

QString SingleInstance::socketPath() const
{
    return m_folder + u'/' + AppIdentity::bundleIdentifier + QStringLiteral(".socket");
}

bool SingleInstance::claim()
{
    if (!m_lock.tryLock(0))
        return false;
    listen();
    return true;
}

void SingleInstance::listen()
{
    sockaddr_un address;
    if (!socketAddress(socketPath(), &address))
        return;
    // The lock is ours, so a socket file left behind belongs to an instance that has ended.
    ::unlink(address.sun_path);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        qCWarning(lcSingleInstance) << "Cannot listen for later launches:" << std::strerror(errno);
        return;
    }
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // Nobody can connect before listen(), so the file is the user's alone before anyone could.
    if (!bound || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor, SOMAXCONN) != 0) {
        qCWarning(lcSingleInstance) << "Cannot listen for later launches:" << std::strerror(errno);
        ::close(descriptor);
        if (bound)
            ::unlink(address.sun_path);
        return;
    }
    m_listener = descriptor;
    m_listenerNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    while (true) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCWarning(lcSingleInstance) << "Cannot accept a later launch:" << std::strerror(errno);
            return;
        }
        if (!peerIsSameUser(descriptor)) {
            qCWarning(lcSingleInstance) << "Refused a connection from another user";
            ::close(descriptor);
            continue;
        }
        auto *connection = new ActivationConnection(descriptor, activateMessage.size(), this);
        connect(connection, &ActivationConnection::finished, this, &SingleInstance::handle);
    }
}

void SingleInstance::handle(const QByteArray &message)
{
    if (message == activateMessage)
        Q_EMIT activateRequested();
    else if (!message.isEmpty())
        qCWarning(lcSingleInstance) << "Ignored an unknown message from a later launch";
}

bool SingleInstance::activateRunningInstance() const
{
    // Runs in a launch that is about to end, before any window: a short wait is fine here.
    // The first instance may still be starting, so a missing socket is tried again.
    sockaddr_un address;
    if (!socketAddress(socketPath(), &address))
        return false;
    const QDeadlineTimer deadline(activationTimeoutMilliseconds);
    const int descriptor = connectBefore(address, deadline);
    if (descriptor < 0)
        return false;
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    return writeBefore(descriptor, activateMessage, deadline);
}
