#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// One connection from a later launch to the running instance. It reads at most one message of a
// known length, in as many pieces as it comes, and closes itself once that much has arrived, the
// other side hangs up or it has stayed idle too long.
class ActivationConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int idleMilliseconds = 2000;

    // Takes over descriptor, a connected non-blocking socket.
    ActivationConnection(int descriptor, qsizetype messageSize, QObject *parent);
    ~ActivationConnection() override;

Q_SIGNALS:
    // Emitted once, as the connection closes, with what arrived (empty when nothing did).
    void finished(const QByteArray &message);

private:
    void read();
    void finish();

    int m_descriptor;
    qsizetype m_messageSize;
    QByteArray m_received;
    QSocketNotifier *m_notifier;
};
