#pragma once

#include <QString>

// Reads a host written as an address (as in a URL) without the network library: tells whether it
// names this machine's loopback. Names are never resolved, so "localhost" is not an address here.
class HostAddress {
public:
    // True for 127.0.0.0/8 in every IPv4 form the network layer accepts ("127.0.0.1", "127.1",
    // "0x7f.0.0.1", "2130706433"), for ::1 and for an IPv4-mapped loopback (::ffff:127.x.y.z); an IPv6
    // zone ("::1%lo") does not change the answer. Surrounding white space is ignored.
    static bool isLoopback(const QString &host);
};
