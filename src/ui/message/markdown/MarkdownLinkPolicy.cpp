#include "ui/message/markdown/MarkdownLinkPolicy.h"

#include <QDesktopServices>
#include <QUrl>

bool MarkdownLinkPolicy::isAllowed(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return false;
    const QString scheme = url.left(colon).toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().toLower() != scheme)
        return false;
    return scheme == u"mailto" || !parsed.host().isEmpty();
}

bool MarkdownLinkPolicy::open(const QString &url)
{
    if (!isAllowed(url))
        return false;
    return QDesktopServices::openUrl(QUrl(url));
}
