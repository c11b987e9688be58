#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

// One HTTP request as Kivo's network module sends it: a plain record that needs only Qt Core, so the
// executable can describe requests without linking Qt Network.
struct HttpRequest {
    enum class Method { Get, Post };
    // Manual: a redirect is handed back as it came (status and Location) for the caller to follow.
    // NoLessSafe: redirects are followed, except from https to http.
    enum class RedirectPolicy { Manual, NoLessSafe };
    using Header = std::pair<QByteArray, QByteArray>;

    QUrl url;
    Method method = Method::Get;
    QList<Header> headers;
    // Sent with a POST only.
    QByteArray body;
    RedirectPolicy redirectPolicy = RedirectPolicy::Manual;
    // A transfer that brings nothing for this long fails as a timeout; zero waits for ever.
    std::chrono::milliseconds transferTimeout{0};
    // At most this much of the body waits to be read before reading from the socket stops; zero: no limit.
    qint64 readBufferSize = 0;
};
