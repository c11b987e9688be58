/*
 * Decides whether a redirect is followed and builds the request that follows it. follow() resolves
 * the Location against the current URL and refuses, with a message, in these cases: too many hops,
 * a target that is not http or https or has no host, a downgrade to http, or a target the
 * request's policy forbids. Otherwise it copies the request, turning it into a GET where the
 * status calls for it, and strips headers and user info when the origin changes.
 */
#include "platform/network/RedirectRules.h"

namespace {

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Where a refused redirect led, without its path or query (which may carry a token), and not as a URL,
// which the callers' texts shorten to its scheme.
QString originText(const QUrl &url)
{
    const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                               : url.host();
    return QStringLiteral("%1:%2 over %3").arg(host).arg(effectivePort(url)).arg(url.scheme());
}

bool describesContent(const QByteArray &name)
{
    static const QByteArray kept[] = {"accept", "accept-language", "content-type", "user-agent"};
    // Compared in lower case, so "Content-Type" and "content-type" are both kept.
    const QByteArray lower = name.toLower();
    for (const QByteArray &header : kept) {
        if (lower == header)
            return true;
    }
    return false;
}

}

bool RedirectRules::isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool RedirectRules::sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

RedirectRules::Step RedirectRules::follow(const HttpRequest &request, int status, const QByteArray &location,
                                          int hops)
{
    Step step;
    QUrl target = request.url.resolved(QUrl::fromEncoded(location.trimmed()));
    target.setFragment(QString());
    const QString scheme = target.scheme();
    // hops includes this redirect, so with maxRedirects 5 the sixth redirect is refused.
    if (hops > request.maxRedirects)
        step.refusal = QStringLiteral("Too many redirects.");
    else if (!target.isValid() || target.host().isEmpty()
             || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        step.refusal = QStringLiteral("Refused a redirect to an unsupported URL.");
    else if (request.url.scheme() == QLatin1String("https") && scheme == QLatin1String("http"))
        step.refusal = QStringLiteral("Refused a redirect from https to http.");
    else if (request.redirectPolicy == HttpRequest::RedirectPolicy::SameOrigin && !sameOrigin(request.url, target))
        step.refusal = QStringLiteral("Refused a redirect to another origin (%1).").arg(originText(target));
    else if (request.redirectPolicy == HttpRequest::RedirectPolicy::HttpsOnly && scheme != QLatin1String("https"))
        step.refusal = QStringLiteral("Refused a redirect to a URL that is not https.");
    else if (request.redirectPolicy == HttpRequest::RedirectPolicy::Manual)
        step.refusal = QStringLiteral("Refused a redirect.");
    if (!step.refusal.isEmpty())
        return step;

    step.next = request;
    // For example, a POST answered with 302 goes on as a GET with no body and no Content-Type,
    // while a POST answered with 307 keeps its method, body and headers.
    const bool asGet = status == 303
        || ((status == 301 || status == 302) && request.method == HttpRequest::Method::Post);
    if (asGet) {
        step.next.method = HttpRequest::Method::Get;
        step.next.body.clear();
        step.next.headers.removeIf(
            [](const HttpRequest::Header &header) { return header.first.compare("content-type", Qt::CaseInsensitive) == 0; });
    }
    if (!sameOrigin(request.url, target)) {
        // Only the four content headers survive a change of origin, so an Authorization header or
        // cookies set as headers are left behind.
        step.next.headers.removeIf([](const HttpRequest::Header &header) { return !describesContent(header.first); });
        target.setUserInfo(QString());
    }
    step.next.url = target;
    return step;
}
