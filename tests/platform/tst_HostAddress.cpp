/*
 * The test checks HostAddress::isLoopback against a table of host strings. It covers IPv4 in every
 * numeric form, edges of the 127/8 block, malformed input, and IPv6 loopback with or without a
 * zone or an IPv4-mapped tail.
 */
#include "platform/HostAddress.h"

#include <QTest>

class HostAddressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tellsLoopbackFromOtherHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        // IPv4 in every form the network layer reads: one to four parts, the last filling the rest,
        // each decimal, octal (leading 0) or hexadecimal (0x).
        QTest::newRow("dotted") << "127.0.0.1" << true;
        QTest::newRow("top of the block") << "127.255.255.255" << true;
        QTest::newRow("below the block") << "126.255.255.255" << false;
        QTest::newRow("above the block") << "128.0.0.1" << false;
        QTest::newRow("unspecified") << "0.0.0.0" << false;
        QTest::newRow("other machine") << "192.0.2.7" << false;
        // Two parts: the last one fills three bytes, so 127.1 is 127<<24 | 1, which is 127.0.0.1.
        QTest::newRow("two parts") << "127.1" << true;
        QTest::newRow("three parts") << "127.0.1" << true;
        // 16777215 is 0xFFFFFF, so this is 127.255.255.255.
        QTest::newRow("two parts, last fills three bytes") << "127.16777215" << true;
        QTest::newRow("three parts, last fills two bytes") << "127.0.65535" << true;
        QTest::newRow("one number") << "2130706433" << true;
        // A single number is all 32 bits of the address, so "127" is 0.0.0.127.
        QTest::newRow("one number is the whole address") << "127" << false;
        QTest::newRow("one number, hexadecimal") << "0x7f000001" << true;
        // Octal 0177 is 127, and 8^8 is 2^24, so this is 127.0.0.1.
        QTest::newRow("one number, octal") << "017700000001" << true;
        // 4294967295 is 255.255.255.255.
        QTest::newRow("largest number") << "4294967295" << false;
        QTest::newRow("hexadecimal part") << "0x7f.0.0.1" << true;
        QTest::newRow("upper-case hexadecimal") << "0X7F.0.0.1" << true;
        QTest::newRow("octal part") << "0177.0.0.1" << true;
        // Octal 0127 is 87, which gives 87.0.0.1.
        QTest::newRow("leading zeros are octal") << "0127.0.0.1" << false;
        QTest::newRow("zero-padded last part") << "127.000.000.001" << true;
        QTest::newRow("surrounding white space") << " 127.0.0.1\t" << true;
        // Not an IPv4 address at all.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("name") << "localhost" << false;
        QTest::newRow("part over 255") << "127.0.0.256" << false;
        // Only the last part may be wider than one byte.
        QTest::newRow("inner part over 255") << "127.65535.1" << false;
        // 65536 needs more than the two bytes left.
        QTest::newRow("last part too wide") << "127.0.65536" << false;
        // 4294967296 is 2^32.
        QTest::newRow("number over 32 bits") << "4294967296" << false;
        QTest::newRow("long number") << "12345678901234567890.1" << false;
        QTest::newRow("five parts") << "127.0.0.1.1" << false;
        QTest::newRow("trailing dot") << "127.0.0.1." << false;
        QTest::newRow("empty part") << "127..1" << false;
        QTest::newRow("negative") << "-127.0.0.1" << false;
        // A leading 0 makes the part octal, and 8 is not an octal digit.
        QTest::newRow("8 in octal") << "127.0.0.08" << false;
        QTest::newRow("hexadecimal without digits") << "0x7f.0.0.0x" << false;
        QTest::newRow("trailing letter") << "127.0.0.1x" << false;
        QTest::newRow("prefix length") << "127.0.0.1/8" << false;
        QTest::newRow("zone on IPv4") << "127.0.0.1%eth0" << false;
        // These are Arabic-Indic digits, not ASCII digits.
        QTest::newRow("other digits") << QStringLiteral(u"\u0661\u0662\u0667.0.0.1") << false;
        // IPv6: ::1 and IPv4-mapped loopback only, with or without a zone.
        QTest::newRow("v6 loopback") << "::1" << true;
        QTest::newRow("v6 loopback in full") << "0000:0000:0000:0000:0000:0000:0000:0001" << true;
        QTest::newRow("v6 loopback with zone") << "::1%lo" << true;
        QTest::newRow("v6 loopback with empty zone") << "::1%" << true;
        QTest::newRow("two zones") << "::1%lo%x" << false;
        QTest::newRow("v6 unspecified") << "::" << false;
        QTest::newRow("v6 next to loopback") << "::2" << false;
        QTest::newRow("v6 link-local") << "fe80::1" << false;
        QTest::newRow("v6 other") << "1::1" << false;
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true;
        QTest::newRow("mapped loopback upper case") << "::FFFF:127.1.1.1" << true;
        // The last 32 bits are 0x7f000001, which is 127.0.0.1.
        QTest::newRow("mapped loopback in hexadecimal") << "::ffff:7f00:1" << true;
        QTest::newRow("mapped loopback in full") << "0:0:0:0:0:ffff:127.0.0.1" << true;
        QTest::newRow("mapped other") << "::ffff:128.0.0.1" << false;
        // The dotted tail of an IPv6 address must have four parts.
        QTest::newRow("mapped short form") << "::ffff:127.1" << false;
        // Here the IPv4 part follows 96 zero bits, without ffff.
        QTest::newRow("compatible form is not mapped") << "::127.0.0.1" << false;
        QTest::newRow("translated form is not mapped") << "::ffff:0:127.0.0.1" << false;
        QTest::newRow("in brackets") << "[::1]" << false;
        QTest::newRow("v6 malformed") << ":::1" << false;
    }
    void tellsLoopbackFromOtherHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(HostAddress::isLoopback(host), loopback);
    }
};

QTEST_GUILESS_MAIN(HostAddressTest)
#include "tst_HostAddress.moc"
