/*
 * Checks a configured feed for a newer version. start() makes checks available once, when the URL
 * is HTTPS or plain HTTP to this machine. Each checkForUpdates() sends one GET, and finish() turns
 * the reply into a Result that is emitted as checkFinished. The m_checking flag is changed only
 * through setChecking. It stops a second request while one runs and drives
 * canCheckForUpdatesChanged.
 */
#include "app/Updater.h"

#include "platform/Log.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

KIVO_LOGGING_CATEGORY(lcUpdater, Updater)

#ifndef KIVO_UPDATE_FEED_URL
#define KIVO_UPDATE_FEED_URL ""
#endif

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
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http") && (host.isLoopback() || url.host() == QLatin1String("localhost"));
}

Updater::Updater(QUrl feedUrl, QVersionNumber currentVersion, QObject *parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
    , m_currentVersion(std::move(currentVersion))
{
}

void Updater::start()
{
    // Only the first call has effect, so the warning and the signal come at most once.
    if (m_started)
        return;
    m_started = true;
    // An empty URL counts as no feed and logs nothing. Only a non-empty URL that fails the test is
    // warned about.
    if (!m_feedUrl.isEmpty() && !isUsableFeedUrl(m_feedUrl))
        qCWarning(lcUpdater) << "The update feed must use HTTPS; update checks are off";
    if (canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged(true);
}

bool Updater::canCheckForUpdates() const
{
    // False until start(), and false while a check runs.
    return m_started && !m_checking && isUsableFeedUrl(m_feedUrl);
}

void Updater::setChecking(bool checking)
{
    // Availability is compared before and after, so the signal fires only on a real change. With
    // an unusable URL it never changes.
    const bool before = canCheckForUpdates();
    m_checking = checking;
    if (before != canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    // Created on the first check and reused for later ones, as a child of this object.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    setChecking(true);
    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(timeoutMilliseconds);
    // Redirects are followed only when they do not drop to a less safe scheme, so HTTPS cannot be
    // redirected to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // Aborting past maximumFeedBytes (1 MiB) ends the reply with an error. finished still fires
    // and evaluate reports Failed. The reply is the context, so the lambda goes with it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void Updater::finish(QNetworkReply *reply)
{
    // deleteLater rather than delete, because evaluate still reads the reply and this runs inside
    // its finished signal.
    reply->deleteLater();
    const Result result = evaluate(reply);
    // Cleared before the signal, so a checkFinished handler can already start another check.
    setChecking(false);
    Q_EMIT checkFinished(result);
}

Updater::Result Updater::evaluate(QNetworkReply *reply) const
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any network error, or any status other than 200, is a failure. The status reads 0 when no
    // HTTP response arrived.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(lcUpdater) << "Update check failed:" << reply->error() << status;
        return {Result::Kind::Failed, std::nullopt, QStringLiteral("The update information could not be loaded.")};
    }
    const std::optional<Appcast> appcast = Appcast::parse(reply->readAll());
    if (!appcast)
        return {Result::Kind::Failed, std::nullopt, QStringLiteral("The update information could not be read.")};
    if (std::optional<Appcast::Item> update = appcast->newestAfter(m_currentVersion))
        return {Result::Kind::UpdateAvailable, update, {}};
    return {Result::Kind::UpToDate, std::nullopt, {}};
}
