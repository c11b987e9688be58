#include "platform/HostAddress.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <optional>

namespace {

// One part of a dotted IPv4 address: decimal, octal with a leading 0, or hexadecimal after 0x.
std::optional<quint32> ipv4Part(QStringView part)
{
    int base = 10;
    if (part.size() > 1 && part.front() == u'0') {
        const bool hex = part.at(1) == u'x' || part.at(1) == u'X';
        base = hex ? 16 : 8;
        part = part.sliced(hex ? 2 : 1);
    }
    if (part.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        int digit = base;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = 10 + (u - u'a');
        else if (u >= u'A' && u <= u'F')
            digit = 10 + (u - u'A');
        if (digit >= base)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > 0xffffffffu)
            return std::nullopt;
    }
    return quint32(value);
}

// The first byte of an IPv4 address in one to four dotted parts, the last part filling the bytes
// that remain ("127.1" is 127.0.0.1, "2130706433" is 127.0.0.1).
std::optional<quint32> ipv4FirstByte(const QString &host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() > 4)
        return std::nullopt;
    std::optional<quint32> first;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<quint32> value = ipv4Part(parts.at(i));
        const bool last = i == parts.size() - 1;
        const quint64 limit = last ? (quint64(1) << (8 * (4 - i))) - 1 : 0xff;
        if (!value || *value > limit)
            return std::nullopt;
        if (i == 0)
            first = last ? *value >> 24 : *value;
    }
    return first;
}

bool isIpv6Loopback(const QString &host)
{
    // A zone ("%eth0") names the interface, not the address.
    const qsizetype zone = host.indexOf(u'%');
    if (zone >= 0 && host.indexOf(u'%', zone + 1) >= 0)
        return false;
    const QByteArray address = host.left(zone).toLatin1();
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.constData(), &parsed) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&parsed) || (IN6_IS_ADDR_V4MAPPED(&parsed) && parsed.s6_addr[12] == 127);
}

}

bool HostAddress::isLoopback(const QString &host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.contains(u':'))
        return isIpv6Loopback(trimmed);
    return ipv4FirstByte(trimmed) == 127u;
}
