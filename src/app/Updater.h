#pragma once

#include "app/Appcast.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Checks an update feed for a version newer than the running one. It downloads and runs nothing.
// Checks need a feed URL over HTTPS (plain HTTP only to this machine); without one they are unavailable.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    struct Result {
        enum class Kind { UpToDate, UpdateAvailable, Failed };
        Kind kind = Kind::Failed;
        std::optional<Appcast::Item> update;
        QString error;
    };

    static constexpr qint64 maximumFeedBytes = 1024 * 1024;
    static constexpr int timeoutMilliseconds = 30000;

    // The feed URL the build was configured with (empty when none).
    static QUrl configuredFeedUrl();
    static bool isUsableFeedUrl(const QUrl &url);

    Updater(QUrl feedUrl, QVersionNumber currentVersion, QObject *parent = nullptr);

    QUrl feedUrl() const { return m_feedUrl; }
    QVersionNumber currentVersion() const { return m_currentVersion; }
    // Makes checks available (when the feed URL is usable).
    void start();
    bool canCheckForUpdates() const;
    // A user-initiated check; the outcome arrives as checkFinished.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const Updater::Result &result);

private:
    void finish(QNetworkReply *reply);
    Result evaluate(QNetworkReply *reply) const;
    void setChecking(bool checking);

    QUrl m_feedUrl;
    QVersionNumber m_currentVersion;
    bool m_started = false;
    bool m_checking = false;
    QNetworkAccessManager *m_network = nullptr;
};
