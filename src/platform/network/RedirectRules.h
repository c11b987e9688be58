#pragma once

#include "platform/HttpRequest.h"

#include <QByteArray>
#include <QString>

// The one place that decides where a redirect may lead, for every request that lets the network module
// follow redirects (HttpRequest::RedirectPolicy), and what the next request carries:
// - only http and https, never from https to http, at most the request's maxRedirects hops;
// - SameOrigin: the same scheme, host and port only; HttpsOnly: https only;
// - 303, and 301 or 302 after a POST, go on as a GET without the body (as browsers do); 307 and 308
//   repeat the request;
// - to another origin the request goes without its credentials: of the caller's headers only those
//   that describe the content (Accept, Accept-Language, Content-Type, User-Agent) go along, and the
//   URL's user name and password never do.
class RedirectRules {
public:
    struct Step {
        // Empty when the redirect is followed with next.
        QString refusal;
        HttpRequest next;
    };

    static bool isRedirect(int status);
    static bool sameOrigin(const QUrl &a, const QUrl &b);
    // The next request after request (the hops-th redirect so far, counting this one) answered with
    // status and location.
    static Step follow(const HttpRequest &request, int status, const QByteArray &location, int hops);
};
