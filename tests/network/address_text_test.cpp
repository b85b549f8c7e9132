// How peers' addresses are written in the window, the log and the traffic log.
#include <gtest/gtest.h>

#include "network/address_text.h"

namespace {

// Each row is parsed by QHostAddress first, so the table pins the text after parsing, not the
// spelling given: 0:0:0:0:0:0:0:1 comes out as ::1, and 2001:DB8:0:0:0:0:0:5 as 2001:db8::5.
TEST(NetworkAddressText, IPv4PeersShowDottedEvenThroughAnIPv6Socket)
{
    const struct {
        const char* address; // as the socket reports it
        const char* text;
        const char* endpoint; // with port 7799
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", "127.0.0.1:7799"},
        {"::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1:7799"},
        {"::FFFF:192.168.1.20", "192.168.1.20", "192.168.1.20:7799"},
        {"::1", "::1", "[::1]:7799"},
        {"0:0:0:0:0:0:0:1", "::1", "[::1]:7799"},
        {"2001:DB8:0:0:0:0:0:5", "2001:db8::5", "[2001:db8::5]:7799"},
        {"fe80::1%lo", "fe80::1%lo", "[fe80::1%lo]:7799"},
        {"::", "::", "[::]:7799"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QString text = AddressText(QHostAddress(QString::fromLatin1(c.address)));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // The endpoint is built from the text just made. Text that still holds colons gets
        // brackets, so that the port's own colon stays distinct; a mapped IPv4 peer, already
        // dotted here, gets none.
        EXPECT_EQ(EndpointText(text, 7799), QString::fromLatin1(c.endpoint));
    }
}

TEST(NetworkAddressText, NoAddressIsEmpty)
{
    EXPECT_EQ(AddressText(QHostAddress()), QString());
    // Empty text gets no brackets.
    EXPECT_EQ(EndpointText(QString(), 0), QStringLiteral(":0")) << "a connection that is gone, as before";
}

} // namespace
