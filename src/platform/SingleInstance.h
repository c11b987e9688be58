#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running instance per user. The first instance holds a lock and listens on a user-only
// local socket in the runtime folder; a later launch sends "activate" there and ends.
// The socket accepts nothing but that one message, and only from the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int activationTimeoutMilliseconds = 3000;

    // folder: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance and now listens.
    bool claim();
    // From a later launch: asks the running instance to come forward. False when none answered.
    bool activateRunningInstance() const;

    QString socketPath() const;

Q_SIGNALS:
    void activateRequested();

private:
    void accept();
    void read(QLocalSocket *socket);

    QString m_folder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
