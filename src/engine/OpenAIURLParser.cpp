#include "engine/OpenAIURLParser.h"

#include <QRegularExpression>
#include <QUrl>

OpenAIURLParser::Result OpenAIURLParser::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString candidate = trimmed;
    while (candidate.endsWith(QLatin1Char('/')))
        candidate.chop(1);

    static const QRegularExpression schemePrefix(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://"));
    if (!schemePrefix.match(candidate).hasMatch())
        candidate.prepend(QStringLiteral("https://"));

    const QUrl url(candidate, QUrl::StrictMode);
    // On failure the trimmed input is returned, not the slash-stripped or scheme-prefixed
    // candidate.
    if (!url.isValid() || url.host().isEmpty())
        return {trimmed, std::nullopt, std::nullopt};

    QUrl origin;
    origin.setScheme(url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme());
    origin.setHost(url.host());
    // port() is -1 when the input has no port, which setPort takes as no port.
    origin.setPort(url.port());

    Result result;
    result.baseURL = origin.isValid() ? origin.toString() : candidate;

    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) {
        result.proxyPath = segments.join(QLatin1Char('/'));
        result.overrideVersion = QString();
    }
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        result.proxyPath = result.proxyPath.value_or(QString()) + QLatin1Char('?') + query;
    return result;
}
