#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

// One HTTP request as Kivo's network module sends it: a plain record that needs only Qt Core, so the
// executable can describe requests without linking the module's libraries.
struct HttpRequest {
    enum class Method { Get, Post };
    // Which redirects the module follows for this request; it is the only place that follows them.
    // Manual: none; a redirect is handed back as it came (status and Location).
    // SameOrigin: only to the same scheme, host and port; any other is refused with an error.
    // HttpsOnly: only to https URLs, of any host.
    // A redirect to another origin never carries the request's credentials (see RedirectRules).
    enum class RedirectPolicy { Manual, SameOrigin, HttpsOnly };
    using Header = std::pair<QByteArray, QByteArray>;

    QUrl url;
    Method method = Method::Get;
    // Names must be HTTP tokens and values free of control characters (a tab aside); the module refuses
    // a request that breaks this rather than let a value add a header of its own.
    QList<Header> headers;
    // Sent with a POST only.
    QByteArray body;
    RedirectPolicy redirectPolicy = RedirectPolicy::Manual;
    // How many redirects one request follows at most before it fails.
    int maxRedirects = 10;
    // The time from the start to the first byte of the body (a minute when zero), and after that the
    // longest pause with nothing received, beyond which the transfer fails as a timeout; zero waits for
    // ever once the body has begun.
    std::chrono::milliseconds transferTimeout{0};
    // At most about this much of the body waits to be read before receiving pauses; zero: no limit.
    qint64 readBufferSize = 0;
};
