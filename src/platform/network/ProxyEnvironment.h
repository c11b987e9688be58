#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The proxy a request takes, read from the environment the way curl and most Linux programs read it:
// - the scheme's own variable, http_proxy (lower case only, as curl has it: HTTP_PROXY may be set by a
//   web server for a CGI program) or https_proxy / HTTPS_PROXY;
// - else all_proxy / ALL_PROXY;
// - none for a host that no_proxy / NO_PROXY names: "*", a host name (which also covers its
//   subdomains; a leading dot is allowed), an IPv4 or IPv6 address, or an address range in CIDR form,
//   separated by commas or spaces.
// An empty variable counts as unset. A proxy is "host:port" or a URL (http://, https://, socks5:// ...);
// curl reads it, with its defaults (http; port 1080, or 443 for https).
class ProxyEnvironment {
public:
    // The proxy for this URL; empty to go direct.
    static QByteArray proxyFor(const QUrl &url);
    // True when no_proxy's list sends the host (a name or an address, IPv6 with or without brackets)
    // direct.
    static bool bypasses(const QString &host, const QByteArray &noProxy);
    // The proxy as the person reading an error knows it: its host and port, never its user name or password.
    static QString displayName(const QByteArray &proxy);
};
