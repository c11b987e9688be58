#pragma once

#include "app/state/Appcast.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVersionNumber>

#include <memory>
#include <optional>

class HttpClient;
class HttpReply;
class QTemporaryFile;
class QTimer;
class UserDefaults;

// Checks an update feed for a version newer than the running one. Checks need a feed URL over HTTPS (plain
// HTTP only to this machine); without one they are unavailable. With the user's consent it also checks at
// launch and once a day, and may save the newer version's file into the Downloads folder, kept there only
// when its Ed25519 signature matches the public key built into the app. It never runs, unpacks or installs
// anything.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE
                   setAutomaticallyDownloadsUpdates NOTIFY automaticallyDownloadsUpdatesChanged)
public:
    struct Result {
        enum class Kind { UpToDate, UpdateAvailable, Failed };
        Kind kind = Kind::Failed;
        std::optional<Appcast::Item> update;
        QString error;
        // False for the automatic checks.
        bool userInitiated = true;
    };

    static constexpr qint64 maximumFeedBytes = 1024 * 1024;
    static constexpr qint64 maximumDownloadBytes = 512 * 1024 * 1024;
    // At most this much of a feed or a file waits in memory to be read.
    static constexpr qint64 transferBufferBytes = 256 * 1024;
    static constexpr int timeoutMilliseconds = 30000;
    static constexpr int automaticCheckIntervalMilliseconds = 24 * 60 * 60 * 1000;
    static inline const QString automaticChecksKey = QStringLiteral("kivo.automaticallyChecksForUpdates");
    static inline const QString automaticDownloadsKey = QStringLiteral("kivo.automaticallyDownloadsUpdates");

    // The feed URL the build was configured with (empty when none).
    static QUrl configuredFeedUrl();
    static bool isUsableFeedUrl(const QUrl &url);

    // Preferences in the standard settings, no public key, the user's Downloads folder.
    Updater(QUrl feedUrl, QVersionNumber currentVersion, QObject *parent = nullptr);
    // publicKey: raw 32-byte Ed25519 key; empty turns downloads off. downloadDirectory empty: the user's.
    Updater(QUrl feedUrl, QVersionNumber currentVersion, QByteArray publicKey, UserDefaults &defaults,
            QString downloadDirectory = {}, QObject *parent = nullptr);
    ~Updater() override;

    QUrl feedUrl() const { return m_feedUrl; }
    QVersionNumber currentVersion() const { return m_currentVersion; }
    QString downloadDirectory() const;
    // Makes checks available (when the feed URL is usable) and, with automatic checks on, checks at once.
    void start();
    bool canCheckForUpdates() const;
    // A user-initiated check; the outcome arrives as checkFinished.
    void checkForUpdates();

    // Automatic checks need a usable feed; automatic downloads also need a public key.
    bool automaticChecksAvailable() const;
    bool automaticDownloadsAvailable() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool on);
    void automaticallyDownloadsUpdatesChanged(bool on);
    // Every check's outcome; userInitiated in the result tells the automatic ones apart.
    void checkFinished(const Updater::Result &result);
    // The newer version's file was verified and saved at path.
    void downloadFinished(const Appcast::Item &update, const QString &path);
    // Nothing was kept; message is for the user.
    void downloadFailed(const QString &message);

private:
    void check(bool userInitiated);
    // Appends what the feed's reply holds; false once the feed is over the cap.
    bool readFeed(HttpReply *reply);
    void finish(HttpReply *reply, bool userInitiated);
    Result evaluate(HttpReply *reply) const;
    void setChecking(bool checking);
    void scheduleAutomaticChecks();
    // Stores a preference; false when it already held that value.
    bool storePreference(const QString &key, bool on);
    void download(const Appcast::Item &update);
    void finishDownload(HttpReply *reply, const Appcast::Item &update);
    void failDownload(const QString &message);
    QString finalPath(const Appcast::Item &update) const;

    QUrl m_feedUrl;
    QVersionNumber m_currentVersion;
    QByteArray m_publicKey;
    UserDefaults &m_defaults;
    QString m_downloadDirectory;
    bool m_started = false;
    bool m_checking = false;
    std::unique_ptr<HttpClient> m_http;
    QTimer *m_dailyCheck = nullptr;
    QByteArray m_feed;
    bool m_feedTooLarge = false;
    HttpReply *m_download = nullptr;
    QTemporaryFile *m_partial = nullptr;
    QString m_downloadError;
    QVersionNumber m_downloadedVersion;
};
