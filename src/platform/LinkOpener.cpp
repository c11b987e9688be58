#include "platform/LinkOpener.h"

#include <QDesktopServices>

bool LinkOpener::isAllowed(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return false;
    const QString scheme = url.left(colon).toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    const QUrl parsed(url);
    return parsed.scheme().toLower() == scheme && isAllowed(parsed);
}

bool LinkOpener::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return true;
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool LinkOpener::open(const QString &url)
{
    return isAllowed(url) && QDesktopServices::openUrl(QUrl(url));
}

bool LinkOpener::open(const QUrl &url)
{
    return isAllowed(url) && QDesktopServices::openUrl(url);
}
