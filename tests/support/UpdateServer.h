#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

// An update server on 127.0.0.1: fixed answers by request path (404 for any other path), counting the
// requests of each path.
class UpdateServer : public QObject {
public:
    UpdateServer();

    // The address of path on this server.
    QUrl url(const QString &path) const;

    // A feed with one item of version whose enclosure points at file. A null signature leaves the attribute
    // out; a non-empty shownVersion is given as the version shown to the user.
    static QByteArray feed(const QString &version, const QUrl &file, const QByteArray &signature, qint64 length,
                           const QString &shownVersion = {});

    QHash<QByteArray, QByteArray> bodies;
    QHash<QByteArray, int> requests;

private:
    QTcpServer m_server;
};
