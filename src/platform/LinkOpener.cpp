/*
 * Checks links against an allow-list of schemes and rewrites mailto links before QDesktopServices
 * gets them. The string overloads check the written scheme first, then parse it and apply the QUrl
 * check. open() hands over only allowed links, in the form opened() gives them.
 */
#include "platform/LinkOpener.h"

#include <QDesktopServices>
#include <QStringList>

namespace {

// The fields of a mailto link a mail program gets; names compare case-insensitively.
bool isKeptMailField(const QString &name)
{
    const QString lower = name.toLower();
    return lower == u"subject" || lower == u"body" || lower == u"cc";
}

}

bool LinkOpener::isAllowed(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    // A result of zero or less rejects both a link with no colon and one that starts with ':'.
    if (colon <= 0)
        return false;
    const QString scheme = url.left(colon).toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    const QUrl parsed(url);
    // The parsed scheme must match the written one, so a string that QUrl reads differently from
    // its text is refused.
    return parsed.scheme().toLower() == scheme && isAllowed(parsed);
}

bool LinkOpener::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return true;
    // "https:foo" parses as valid but has no host, so it is refused.
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool LinkOpener::open(const QString &url)
{
    return isAllowed(url) && QDesktopServices::openUrl(opened(QUrl(url)));
}

bool LinkOpener::open(const QUrl &url)
{
    return isAllowed(url) && QDesktopServices::openUrl(opened(url));
}

QUrl LinkOpener::opened(const QUrl &url)
{
    if (url.scheme().toLower() != u"mailto")
        return url;
    // The fields are taken as written (still percent-encoded), so that a value keeps its "&" and "=".
    QStringList kept;
    if (url.hasQuery()) {
        // For example, "subject=Hi&bcc=x&body=y" keeps "subject=Hi" and "body=y".
        for (const QString &field : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
            const QString name = field.section(u'=', 0, 0);
            // Names are decoded before comparing, so a percent-encoded "subject" still counts.
            if (isKeptMailField(QUrl::fromPercentEncoding(name.toUtf8())))
                kept.append(field);
        }
    }
    QUrl result;
    result.setScheme(QStringLiteral("mailto"));
    // TolerantMode accepts the already-encoded text without encoding it a second time.
    result.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (!kept.isEmpty())
        result.setQuery(kept.join(u'&'), QUrl::TolerantMode);
    return result;
}
