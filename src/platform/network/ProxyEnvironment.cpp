/*
 * Chooses a proxy for a URL from the environment variables curl reads, and matches hosts against a
 * no_proxy list. proxyFor() checks the bypass list first, then the scheme's own variable, then
 * all_proxy. bypasses() splits the list on commas, spaces and tabs and tests each entry as an
 * address or CIDR range when the host is an IP literal, or as a domain suffix otherwise.
 * displayName() reduces a proxy setting to its host and port for messages.
 */
#include "platform/network/ProxyEnvironment.h"

#include <arpa/inet.h>

#include <array>
#include <initializer_list>
#include <optional>

namespace {

// The first of the variables that is set and not empty.
QByteArray firstSet(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        // Trimmed, so a variable holding only spaces counts as unset.
        const QByteArray value = qgetenv(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// An IPv4 or IPv6 address in its bytes (4 or 16 of them).
struct Address {
    int family = AF_INET;
    std::array<unsigned char, 16> bytes{};

    int width() const { return family == AF_INET ? 32 : 128; }
};

// Tries IPv4 first, then IPv6, into the same byte array; an IPv4 address fills 4 bytes and leaves
// the other 12 zero. The text must be the bare address, without brackets or a prefix length.
std::optional<Address> parseAddress(const QByteArray &text)
{
    Address address;
    if (inet_pton(AF_INET, text.constData(), address.bytes.data()) == 1)
        return address;
    address.family = AF_INET6;
    if (inet_pton(AF_INET6, text.constData(), address.bytes.data()) == 1)
        return address;
    return std::nullopt;
}

// An address, or a range of them as "address/bits", that holds this address.
bool addressInRange(const Address &address, QByteArray entry)
{
    // Brackets are dropped while any suffix is kept, so "[::1]/128" becomes "::1/128".
    if (entry.startsWith('[')) {
        const qsizetype close = entry.indexOf(']');
        if (close < 0)
            return false;
        entry = entry.mid(1, close - 1) + entry.mid(close + 1);
    }
    const qsizetype slash = entry.indexOf('/');
    const std::optional<Address> network = parseAddress(slash < 0 ? entry : entry.left(slash));
    // An IPv4 entry never matches an IPv6 host, nor the reverse. Without a slash the whole address
    // must match: 32 or 128 bits.
    if (!network || network->family != address.family)
        return false;
    int bits = address.width();
    if (slash >= 0) {
        bool ok = false;
        bits = entry.mid(slash + 1).toInt(&ok);
        if (!ok || bits < 0 || bits > address.width())
            return false;
    }
    for (int i = 0; i < bits; ++i) {
        const unsigned char mask = 0x80 >> (i % 8);
        if ((address.bytes[i / 8] & mask) != (network->bytes[i / 8] & mask))
            return false;
    }
    return true;
}

// The name itself, or a name in its domain.
bool nameMatches(const QString &host, QByteArray entry)
{
    // One leading and one trailing dot are dropped, so ".example.com" and "example.com." both
    // cover example.com and its subdomains.
    if (entry.startsWith('.'))
        entry.remove(0, 1);
    if (entry.endsWith('.'))
        entry.chop(1);
    if (entry.isEmpty())
        return false;
    const QString domain = QString::fromUtf8(entry);
    if (host.compare(domain, Qt::CaseInsensitive) == 0)
        return true;
    // The character before the suffix must be a dot, so "badexample.com" does not match
    // "example.com".
    return host.size() > domain.size() && host.at(host.size() - domain.size() - 1) == QLatin1Char('.')
        && host.endsWith(domain, Qt::CaseInsensitive);
}

}

QByteArray ProxyEnvironment::proxyFor(const QUrl &url)
{
    const QByteArray noProxy = firstSet({"no_proxy", "NO_PROXY"});
    if (!noProxy.isEmpty() && bypasses(url.host(), noProxy))
        return {};
    // An https URL reads only the https variables; any other scheme reads only the lower-case
    // http_proxy.
    const QByteArray own = url.scheme() == QLatin1String("https") ? firstSet({"https_proxy", "HTTPS_PROXY"})
                                                                   : firstSet({"http_proxy"});
    return own.isEmpty() ? firstSet({"all_proxy", "ALL_PROXY"}) : own;
}

bool ProxyEnvironment::bypasses(const QString &host, const QByteArray &noProxy)
{
    QString name = host;
    // A bracketed IPv6 host or a trailing dot is stripped, so "[::1]" and "host." are compared as
    // "::1" and "host".
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // An empty host never bypasses, not even for "*".
    if (name.isEmpty())
        return false;
    const std::optional<Address> address = parseAddress(name.toLatin1());
    QByteArray list = noProxy;
    list.replace('\t', ',').replace(' ', ',');
    for (const QByteArray &part : list.split(',')) {
        const QByteArray entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        if (entry == "*")
            return true;
        // An address host is tested only against address entries, so a name entry never matches
        // it; a name host is tested only by name.
        if (address ? addressInRange(*address, entry) : nameMatches(name, entry))
            return true;
    }
    return false;
}

QString ProxyEnvironment::displayName(const QByteArray &proxy)
{
    const QUrl url = QUrl::fromEncoded(proxy.contains("://") ? proxy : "http://" + proxy);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("set in the environment");
    // IPv6 hosts are bracketed so that the appended port stays readable, as in "[::1]:3128".
    const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                               : url.host();
    // curl's default ports: 443 for a proxy spoken to over TLS, 1080 for any other.
    return host + QLatin1Char(':') + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 1080));
}
