#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One running instance per user. The first instance holds a lock and listens on a user-only
// Unix-domain socket in the runtime folder; a later launch sends "activate" there and ends.
// The socket accepts nothing but that one message, and only from the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int activationTimeoutMilliseconds = 3000;

    // folder: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    // Stops listening and removes the socket file this instance made, before the lock goes.
    ~SingleInstance() override;

    // True when this process is the first instance (the lock is ours). It then listens, unless the
    // socket cannot be made, which is logged.
    bool claim();
    // From a later launch: asks the running instance to come forward. False when none answered.
    bool activateRunningInstance() const;

    QString socketPath() const;

Q_SIGNALS:
    void activateRequested();

private:
    void listen();
    void accept();
    void handle(const QByteArray &message);

    QString m_folder;
    QLockFile m_lock;
    int m_listener = -1;
    QSocketNotifier *m_listenerNotifier = nullptr;
};
