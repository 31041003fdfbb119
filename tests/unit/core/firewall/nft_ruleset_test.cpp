/*
 * Checks the nft script that nftRuleset writes for a LockdownRequest. A request that blocks gives
 * a table whose chains drop what no rule accepts; the request that switches the block off gives
 * just the removal of that table. The first test compares the full text, the others look for
 * single rules.
 */
#include "core/firewall/nft_ruleset.h"

#include <gtest/gtest.h>

#include "support/lockdown_requests.h"

namespace zelvan {
namespace {

using testing::blockOn;

// The whole script, so a change to what is let through shows in review. The network namespace
// test (tests/firewall) proves what the kernel makes of it.
TEST(NftRulesetTest, BlockWithLanAllowed) {
    EXPECT_EQ(nftRuleset(blockOn(true, {"203.0.113.5", "2001:db8::7", "198.51.100.1"})),
              R"(table inet zelvan
delete table inet zelvan
table inet zelvan {
    chain output {
        type filter hook output priority 0; policy drop;
        oifname "lo" accept
        oifname "Zelvan" accept
        ip daddr { 203.0.113.5, 198.51.100.1 } accept
        ip6 daddr { 2001:db8:0:0:0:0:0:7 } accept
        udp sport 68 udp dport 67 accept
        ip6 daddr { fe80::/10, ff02::/16 } udp sport 546 udp dport 547 accept
        icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } ip6 hoplimit 255 accept
        ip6 daddr ff02::16 icmpv6 type mld2-listener-report accept
        meta l4proto { tcp, udp } th dport 53 counter drop
        ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255 } accept
        ip6 daddr { fe80::/10, fc00::/7, ff00::/8 } accept
        counter drop
    }
    chain forward {
        type filter hook forward priority 0; policy drop;
        oifname "Zelvan" accept
        iifname "Zelvan" ct state established,related accept
        ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255 } accept
        ip6 daddr { fe80::/10, fc00::/7, ff00::/8 } accept
        counter drop
    }
}
)");
}

TEST(NftRulesetTest, LanAndEmptyAddressFamiliesLeaveNoRule) {
    const std::string v4Only = nftRuleset(blockOn(false, {"203.0.113.5"}));
    EXPECT_NE(v4Only.find("ip daddr { 203.0.113.5 } accept"), std::string::npos);
    EXPECT_EQ(v4Only.find("ip6 daddr { }"), std::string::npos);
    // These two ranges occur in the LAN rules alone. fe80::/10 would not do as a sign of them,
    // since the DHCPv6 rule names it too.
    EXPECT_EQ(v4Only.find("192.168.0.0/16"), std::string::npos);
    EXPECT_EQ(v4Only.find("fc00::/7"), std::string::npos);

    const std::string v6Only = nftRuleset(blockOn(false, {"2001:db8::7"}));
    EXPECT_EQ(v6Only.find("ip daddr {"), std::string::npos);
    EXPECT_NE(v6Only.find("ip6 daddr { 2001:db8:0:0:0:0:0:7 } accept"), std::string::npos);
}

TEST(NftRulesetTest, OffRemovesTheTableEvenWhenItIsMissing) {
    // Deleting a missing table is an error in nft, so the script declares it first.
    EXPECT_EQ(nftRuleset(LockdownRequest{}), "table inet zelvan\ndelete table inet zelvan\n");
}

}  // namespace
}  // namespace zelvan
