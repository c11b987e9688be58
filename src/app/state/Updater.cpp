/*
 * Checks an appcast feed over HTTPS (plain HTTP only to loopback) and reports the result with
 * checkFinished. When the user allows it and a public key is set, it downloads the newest item
 * into a hidden temporary file in the download folder. The file is then verified against its
 * Ed25519 signature and renamed to a free visible name, or removed; downloadFinished or
 * downloadFailed reports the outcome. Nothing is checked until start(), one check and one download
 * run at a time, and the shared HttpClient is created by the first check.
 */
#include "app/state/Updater.h"

#include "app/state/UpdateSignature.h"
#include "engine/UserDefaults.h"
#include "platform/HttpClient.h"
#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "platform/HostAddress.h"
#include "platform/Log.h"
#include "platform/LogRedaction.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

KIVO_LOGGING_CATEGORY(lcUpdater, Updater)

#ifndef KIVO_UPDATE_FEED_URL
#define KIVO_UPDATE_FEED_URL ""
#endif

namespace {

// These suffixes stay whole when a name is numbered, so "kivo.tar.gz" becomes "kivo (2).tar.gz"
// and not "kivo.tar (2).gz".
const QStringList compoundSuffixes{QStringLiteral(".tar.gz"), QStringLiteral(".tar.xz"), QStringLiteral(".tar.bz2"),
                                   QStringLiteral(".tar.zst")};

// Characters a file name never keeps: controls, invisible format characters (the right-to-left override
// among them, which would show a name other than the one on disk), line and paragraph separators, lone
// surrogates and the folder separator.
bool isDroppedFromFileName(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == QLatin1Char('/');
    }
}

// The file name part of the download address, as a plain visible name in one folder.
QString downloadFileName(const Appcast::Item &update)
{
    // Only the last path component is used, so "/files/Kivo-2.0.AppImage" gives
    // "Kivo-2.0.AppImage" and no folder part reaches the disk.
    QString name = QFileInfo(update.downloadUrl.path()).fileName();
    name.removeIf(isDroppedFromFileName);
    // Leading dots are stripped so the file is not hidden and cannot be "." or ".."; ".." becomes
    // empty and falls back below.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // An empty or whitespace-only name becomes "Kivo-" followed by the item's version.
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Kivo-%1").arg(update.version.toString());
    return name;
}

// A GET that follows at most a few redirects, to https only, and gives up when the transfer stalls.
HttpRequest getRequest(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.redirectPolicy = HttpRequest::RedirectPolicy::HttpsOnly;
    request.maxRedirects = 5;
    request.transferTimeout = std::chrono::milliseconds(Updater::timeoutMilliseconds);
    return request;
}

}

QUrl Updater::configuredFeedUrl()
{
    return QUrl(QStringLiteral(KIVO_UPDATE_FEED_URL));
}

bool Updater::isUsableFeedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http")
           && (HostAddress::isLoopback(url.host()) || url.host() == QLatin1String("localhost"));
}

Updater::Updater(QUrl feedUrl, QVersionNumber currentVersion, QObject *parent)
    : Updater(std::move(feedUrl), std::move(currentVersion), {}, UserDefaults::standard(), {}, parent)
{
}

Updater::Updater(QUrl feedUrl, QVersionNumber currentVersion, QByteArray publicKey, UserDefaults &defaults,
                 QString downloadDirectory, QObject *parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
    , m_currentVersion(std::move(currentVersion))
    , m_publicKey(publicKey.size() == UpdateSignature::publicKeySize ? std::move(publicKey) : QByteArray())
    , m_defaults(defaults)
    , m_downloadDirectory(std::move(downloadDirectory))
{
}

Updater::~Updater() = default;

QString Updater::downloadDirectory() const
{
    if (!m_downloadDirectory.isEmpty())
        return m_downloadDirectory;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // When the platform names no download folder, ~/Downloads is used.
    return downloads.isEmpty() ? QDir::homePath() + QStringLiteral("/Downloads") : downloads;
}

void Updater::start()
{
    // Only the first call has any effect.
    if (m_started)
        return;
    m_started = true;
    // The warning fires only when an address was given but is unusable; in either case
    // canCheckForUpdates() stays false.
    if (!m_feedUrl.isEmpty() && !isUsableFeedUrl(m_feedUrl))
        qCWarning(lcUpdater) << "The update feed must use HTTPS; update checks are off";
    // canCheckForUpdates() depends on m_started, so it can only turn true here.
    if (canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged(true);
    scheduleAutomaticChecks();
    if (automaticallyChecksForUpdates())
        check(false);
}

bool Updater::canCheckForUpdates() const
{
    return m_started && !m_checking && isUsableFeedUrl(m_feedUrl);
}

bool Updater::automaticChecksAvailable() const
{
    return isUsableFeedUrl(m_feedUrl);
}

bool Updater::automaticDownloadsAvailable() const
{
    return automaticChecksAvailable() && !m_publicKey.isEmpty();
}

bool Updater::automaticallyChecksForUpdates() const
{
    return m_defaults.boolValue(automaticChecksKey);
}

bool Updater::storePreference(const QString &key, bool on)
{
    // Returns false only when the key is already stored with the same value. A missing key is
    // always written, even with the default value, and the result decides whether the caller emits
    // its change signal.
    if (on == m_defaults.boolValue(key) && m_defaults.contains(key))
        return false;
    m_defaults.setBool(key, on);
    return true;
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    if (!storePreference(automaticChecksKey, on))
        return;
    Q_EMIT automaticallyChecksForUpdatesChanged(on);
    // Before start() the preference is only stored; start() schedules and checks from it later.
    if (!m_started)
        return;
    scheduleAutomaticChecks();
    if (on)
        check(false);
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return m_defaults.boolValue(automaticDownloadsKey);
}

void Updater::setAutomaticallyDownloadsUpdates(bool on)
{
    if (storePreference(automaticDownloadsKey, on))
        Q_EMIT automaticallyDownloadsUpdatesChanged(on);
}

void Updater::scheduleAutomaticChecks()
{
    // The timer is created lazily, owned by this object, and only stopped, never deleted, when
    // checks are no longer wanted.
    const bool wanted = m_started && automaticallyChecksForUpdates() && automaticChecksAvailable();
    if (!wanted) {
        if (m_dailyCheck)
            m_dailyCheck->stop();
        return;
    }
    if (!m_dailyCheck) {
        m_dailyCheck = new QTimer(this);
        m_dailyCheck->setInterval(automaticCheckIntervalMilliseconds);
        connect(m_dailyCheck, &QTimer::timeout, this, [this] { check(false); });
    }
    // QTimer::start() on an active timer restarts its interval, so toggling the preference would
    // push the next daily check back.
    if (!m_dailyCheck->isActive())
        m_dailyCheck->start();
}

void Updater::setChecking(bool checking)
{
    // canCheckForUpdates() is derived from m_checking, so the signal fires only when the derived
    // value actually flips.
    const bool before = canCheckForUpdates();
    m_checking = checking;
    if (before != canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

void Updater::checkForUpdates()
{
    check(true);
}

void Updater::check(bool userInitiated)
{
    // Does nothing before start(), while another check runs, or when the feed address is unusable.
    if (!canCheckForUpdates())
        return;
    // download() sends through this client too, so it relies on a check having created it.
    if (!m_http)
        m_http = std::make_unique<HttpClient>();
    setChecking(true);
    HttpRequest request = getRequest(m_feedUrl);
    request.readBufferSize = transferBufferBytes;
    HttpReply *reply = m_http->send(request, this);
    m_feed.clear();
    m_feedTooLarge = false;
    // The body is counted as it is read: a feed over the cap fails however fast it arrived.
    connect(reply, &HttpReply::readyRead, this, [this, reply] {
        // Once the feed is over the cap, later readyRead calls only abort again, and finish()
        // reports the failure.
        if (!m_feedTooLarge && readFeed(reply))
            return;
        m_feedTooLarge = true;
        reply->abort();
    });
    connect(reply, &HttpReply::finished, this, [this, reply, userInitiated] { finish(reply, userInitiated); });
}

bool Updater::readFeed(HttpReply *reply)
{
    // At most one byte past the cap is read, which proves the feed is oversized without keeping
    // more. With 10 bytes left before the cap, up to 11 are read, and 11 arriving makes it fail.
    const QByteArray data = reply->read(maximumFeedBytes + 1 - m_feed.size());
    m_feed += data;
    return m_feed.size() <= maximumFeedBytes;
}

void Updater::finish(HttpReply *reply, bool userInitiated)
{
    reply->deleteLater();
    // Drains bytes still buffered when the reply ends and applies the same cap to them.
    if (!m_feedTooLarge && !readFeed(reply))
        m_feedTooLarge = true;
    Result result = evaluate(reply);
    m_feed.clear();
    result.userInitiated = userInitiated;
    // Checking ends before checkFinished, so receivers already see canCheckForUpdates() true.
    setChecking(false);
    Q_EMIT checkFinished(result);
    if (result.kind == Result::Kind::UpdateAvailable)
        download(*result.update);
}

Updater::Result Updater::evaluate(HttpReply *reply) const
{
    // A feed that is too large is reported before transport errors, because the abort triggered by
    // the cap also sets the reply's error.
    if (m_feedTooLarge) {
        qCWarning(lcUpdater) << "Update feed larger than" << maximumFeedBytes << "bytes; not read";
        return {Result::Kind::Failed, std::nullopt, QStringLiteral("The update information is too large.")};
    }
    const int status = reply->statusCode();
    if (reply->error() != HttpError::None || status != 200) {
        qCWarning(lcUpdater) << "Update check failed:" << LogRedaction::withoutUrlDetails(reply->errorString())
                             << status;
        return {Result::Kind::Failed, std::nullopt, QStringLiteral("The update information could not be loaded.")};
    }
    const std::optional<Appcast> appcast = Appcast::parse(m_feed);
    if (!appcast)
        return {Result::Kind::Failed, std::nullopt, QStringLiteral("The update information could not be read.")};
    if (std::optional<Appcast::Item> update = appcast->newestAfter(m_currentVersion))
        return {Result::Kind::UpdateAvailable, update, {}};
    return {Result::Kind::UpToDate, std::nullopt, {}};
}

void Updater::download(const Appcast::Item &update)
{
    // Skips the download when the user has not allowed it, no key is set, a download is running,
    // or this version was already saved. The comparison is normalized, so 2.0 and 2.0.0 count as
    // the same version.
    if (!automaticallyDownloadsUpdates() || !automaticDownloadsAvailable() || m_download
        || update.version.normalized() == m_downloadedVersion.normalized())
        return;
    if (!isUsableFeedUrl(update.downloadUrl)) {
        failDownload(QStringLiteral("Kivo %1 has no secure download address.").arg(update.displayVersion));
        return;
    }
    // An unsigned item is refused before any byte is fetched.
    if (update.signature.size() != UpdateSignature::signatureSize) {
        failDownload(QStringLiteral("Kivo %1 was not downloaded: it is not signed.").arg(update.displayVersion));
        return;
    }
    // A length of zero or less counts as unknown; the cap then becomes the limit below.
    if (update.length > maximumDownloadBytes) {
        failDownload(QStringLiteral("Kivo %1 was not downloaded: the file is too large.").arg(update.displayVersion));
        return;
    }
    const QString directory = downloadDirectory();
    QDir().mkpath(directory);
    // QTemporaryFile replaces XXXXXX with a unique part; the leading dot hides the partial file,
    // and it is removed on deletion unless auto-remove is turned off.
    m_partial = new QTemporaryFile(directory + QStringLiteral("/.kivo-update-XXXXXX"), this);
    if (!m_partial->open()) {
        failDownload(QStringLiteral("Kivo %1 could not be saved in %2.").arg(update.displayVersion, directory));
        return;
    }
    // Clears any error left by an earlier download, because readyRead and finishDownload both test
    // it.
    m_downloadError.clear();
    // The file goes to disk as it arrives; while the disk is slower than the network, reading from the
    // connection pauses once this much waits, so memory stays bounded whatever the file's size.
    HttpRequest request = getRequest(update.downloadUrl);
    request.readBufferSize = transferBufferBytes;
    HttpReply *reply = m_http->send(request, this);
    m_download = reply;
    const qint64 limit = update.length > 0 ? update.length : maximumDownloadBytes;
    connect(reply, &HttpReply::readyRead, this, [this, reply, limit, update] {
        if (!m_downloadError.isEmpty())
            return;
        // The status is checked before anything is written, so an error page never reaches the
        // file.
        if (reply->statusCode() != 200) {
            qCWarning(lcUpdater) << "Update download failed with status" << reply->statusCode();
            m_downloadError = QStringLiteral("Kivo %1 could not be downloaded.").arg(update.displayVersion);
            reply->abort();
            return;
        }
        const QByteArray data = reply->readAll();
        // Aborts as soon as the written size would pass the limit. With 1000 bytes announced and
        // 900 written, a 200-byte chunk fails without being written.
        if (m_partial->size() + data.size() > limit) {
            m_downloadError = QStringLiteral("Kivo %1 was not downloaded: the file is larger than announced.")
                                  .arg(update.displayVersion);
            reply->abort();
        } else if (m_partial->write(data) != data.size()) {
            m_downloadError = QStringLiteral("Kivo %1 could not be saved.").arg(update.displayVersion);
            reply->abort();
        }
    });
    connect(reply, &HttpReply::finished, this, [this, reply, update] { finishDownload(reply, update); });
}

void Updater::finishDownload(HttpReply *reply, const Appcast::Item &update)
{
    // m_download is cleared on every path, so a later check may start a new download.
    reply->deleteLater();
    m_download = nullptr;
    // An error recorded while reading takes priority over the error the aborted reply reports.
    if (!m_downloadError.isEmpty()) {
        failDownload(m_downloadError);
        return;
    }
    const int status = reply->statusCode();
    if (reply->error() != HttpError::None || status != 200) {
        qCWarning(lcUpdater) << "Update download failed:" << LogRedaction::withoutUrlDetails(reply->errorString())
                              << status;
        failDownload(QStringLiteral("Kivo %1 could not be downloaded.").arg(update.displayVersion));
        return;
    }
    const QByteArray rest = reply->readAll();
    if (m_partial->write(rest) != rest.size() || !m_partial->flush()) {
        failDownload(QStringLiteral("Kivo %1 could not be saved.").arg(update.displayVersion));
        return;
    }
    const qint64 size = m_partial->size();
    bool verified = false;
    if (size > 0) {
        // The whole file is mapped and verified in place, without loading it into memory; an empty
        // file or a failed map leaves verified false.
        if (uchar *bytes = m_partial->map(0, size)) {
            verified = UpdateSignature::verify(m_publicKey, update.signature,
                                               QByteArrayView(reinterpret_cast<const char *>(bytes), size));
            m_partial->unmap(bytes);
        }
    }
    if (!verified) {
        qCWarning(lcUpdater) << "Downloaded update failed its signature check; removed";
        failDownload(QStringLiteral("The downloaded file of Kivo %1 did not pass the signature check and was removed.")
                         .arg(update.displayVersion));
        return;
    }
    const QString path = finalPath(update);
    m_partial->close();
    // QTemporaryFile renames its own file on disk, so the verified bytes move without being
    // copied.
    if (!m_partial->rename(path)) {
        failDownload(QStringLiteral("Kivo %1 could not be saved as %2.").arg(update.displayVersion, path));
        return;
    }
    // Auto-remove is turned off so that deleting the object keeps the renamed file.
    m_partial->setAutoRemove(false);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    delete m_partial;
    m_partial = nullptr;
    // Recorded so that later checks do not download the same version again.
    m_downloadedVersion = update.version;
    Q_EMIT downloadFinished(update, path);
}

void Updater::failDownload(const QString &message)
{
    // Called before, during and after a transfer; any partial file is removed either way.
    if (m_partial) {
        m_partial->remove();
        delete m_partial;
        m_partial = nullptr;
    }
    Q_EMIT downloadFailed(message);
}

QString Updater::finalPath(const Appcast::Item &update) const
{
    const QString name = downloadFileName(update);
    QString stem = name;
    QString suffix;
    auto compound = std::find_if(compoundSuffixes.begin(), compoundSuffixes.end(),
                                 [&name](const QString &s) { return name.endsWith(s, Qt::CaseInsensitive); });
    // With no dot, lastIndexOf gives -1, so the whole name is the stem and "Kivo" becomes "Kivo
    // (2)". A name cannot start with a dot, so 0 never occurs.
    const int dot = compound != compoundSuffixes.end() ? int(name.size() - compound->size())
                                                       : int(name.lastIndexOf(QLatin1Char('.')));
    if (dot > 0) {
        stem = name.left(dot);
        suffix = name.mid(dot);
    }
    const QDir directory(downloadDirectory());
    QString candidate = directory.filePath(name);
    // Counts up from 2 until no file has the name, so "Kivo.AppImage" becomes "Kivo (2).AppImage",
    // then "Kivo (3).AppImage".
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = directory.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
    return candidate;
}
