/*
 * Cuts every URL found in free text down to scheme, host and port, so log lines keep where a
 * request went but not what it carried.
 */
#include "platform/LogRedaction.h"

#include <QRegularExpression>

namespace LogRedaction {

QString location(const QUrl &url)
{
    QString text = url.scheme().isEmpty() ? QString() : url.scheme() + QStringLiteral("://");
    text += url.host(QUrl::FullyEncoded);
    if (url.port() >= 0)
        text += QLatin1Char(':') + QString::number(url.port());
    return text;
}

QString withoutUrlDetails(const QString &text)
{
    // A scheme, "://", then everything up to white space or a quote.
    static const QRegularExpression urls(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = urls.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Text between matches is copied unchanged.
        result += QStringView(text).mid(from, match.capturedStart() - from);
        const QUrl url(match.captured(), QUrl::TolerantMode);
        // Unparsable: the scheme alone.
        result += url.isValid() && !url.host().isEmpty()
            ? location(url)
            : match.captured().section(QStringLiteral("://"), 0, 0) + QStringLiteral("://…");
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

}
