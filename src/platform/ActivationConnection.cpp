/*
 * Reads one fixed-size message from a socket descriptor it owns, driven by a read notifier, with a
 * single-shot timer that ends the connection after idleMilliseconds whatever has arrived. Both
 * paths end in finish(), which acts once, emits the bytes and schedules the object's deletion.
 */
#include "platform/ActivationConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

ActivationConnection::ActivationConnection(int descriptor, qsizetype messageSize, QObject *parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_messageSize(messageSize)
    , m_notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &ActivationConnection::read);
    // Arriving data never restarts this timer, so it bounds the whole connection, not only the
    // silence between pieces.
    QTimer::singleShot(idleMilliseconds, this, &ActivationConnection::finish);
}

ActivationConnection::~ActivationConnection()
{
    if (m_descriptor >= 0) {
        m_notifier->setEnabled(false);
        ::close(m_descriptor);
    }
}

void ActivationConnection::read()
{
    while (m_received.size() < m_messageSize) {
        char buffer[64];
        // Asks only for what the message still needs: with messageSize 100 and 90 received, at
        // most 10 bytes are read, and anything after the message stays unread.
        const qsizetype wanted = std::min<qsizetype>(qsizetype(sizeof buffer), m_messageSize - m_received.size());
        const ssize_t count = ::read(m_descriptor, buffer, size_t(wanted));
        if (count > 0) {
            m_received.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        break; // The other side hung up, or the connection failed.
    }
    finish();
}

void ActivationConnection::finish()
{
    // Whichever of the timer and read() comes second does nothing here.
    if (m_descriptor < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
    Q_EMIT finished(m_received);
    deleteLater();
}
