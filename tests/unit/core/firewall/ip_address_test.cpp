/*
 * Checks IpAddress::parse, which accepts a plain IPv4 or IPv6 address and nothing around it, and
 * text(), which writes the address again from its parsed value. Several spellings of one address
 * therefore end in a single written form. One table lists accepted texts with their family and
 * output, the other lists refused ones.
 */
#include "core/firewall/ip_address.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(IpAddressTest, ReadsAddressesAndWritesThemFromTheirBytes) {
    struct Case {
        const char* text;
        IpAddress::Family family;
        const char* written;
    };
    const Case cases[] = {
        {"203.0.113.5", IpAddress::Family::V4, "203.0.113.5"},
        {"0.0.0.0", IpAddress::Family::V4, "0.0.0.0"},
        {"255.255.255.255", IpAddress::Family::V4, "255.255.255.255"},
        {"2001:db8::1", IpAddress::Family::V6, "2001:db8:0:0:0:0:0:1"},
        {"::", IpAddress::Family::V6, "0:0:0:0:0:0:0:0"},
        {"::1", IpAddress::Family::V6, "0:0:0:0:0:0:0:1"},
        {"fe80::", IpAddress::Family::V6, "fe80:0:0:0:0:0:0:0"},
        {"2001:DB8:0:0:1:0:0:AbCd", IpAddress::Family::V6, "2001:db8:0:0:1:0:0:abcd"},
        {"::ffff:192.0.2.1", IpAddress::Family::V6, "0:0:0:0:0:ffff:c000:201"},
        {"1:2:3:4:5:6:7::", IpAddress::Family::V6, "1:2:3:4:5:6:7:0"},
    };
    for (const Case& c : cases) {
        const auto address = IpAddress::parse(c.text);
        // Stops the test on a refused text, because the lines below dereference the result.
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->family(), c.family) << c.text;
        EXPECT_EQ(address->text(), c.written) << c.text;
    }
}

// What reaches the firewall's rules must be an address and nothing more: no names, prefixes,
// zones, spaces or anything a ruleset would read as syntax.
TEST(IpAddressTest, RefusesEverythingElse) {
    // The :: must stand for at least one group: 1:2:3:4:5:6:7:: passes above, while the same with
    // a closing 8 already has eight groups.
    for (const char* text : {"",
                             " 1.2.3.4",
                             "1.2.3.4 ",
                             "1.2.3",
                             "1.2.3.4.5",
                             "256.1.1.1",
                             "01.2.3.4",
                             "1.2.3.4/32",
                             "1..2.3",
                             "1.2.3.",
                             "example.com",
                             "1.2.3.4; flush ruleset",
                             "::1%eth0",
                             "[::1]",
                             ":::",
                             "1::2::3",
                             "12345::",
                             "1:2:3:4:5:6:7:8:9",
                             "1:2:3:4:5:6:7",
                             "1:2:3:4:5:6:7::8",
                             "g::1",
                             "::1.2.3.4.5",
                             "1.2.3.4::",
                             "::ffff:1.2.3",
                             "2001:db8::1\n"}) {
        EXPECT_FALSE(IpAddress::parse(text)) << text;
    }
}

}  // namespace
}  // namespace zelvan
