#include "core/firewall/wfp_filters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/lockdown_requests.h"

namespace zelvan {
namespace {

using Layer = WfpFilter::Layer;
using Action = WfpFilter::Action;
using Match = WfpFilter::Match;

using testing::blockOn;

std::size_t countOf(const std::vector<WfpFilter>& filters, Layer layer, Action action,
                    Match match) {
    return static_cast<std::size_t>(
        std::count_if(filters.begin(), filters.end(), [&](const WfpFilter& f) {
            return f.layer == layer && f.action == action && f.match == match;
        }));
}

// Which filters each state has, per layer.
TEST(WfpFiltersTest, EachStateHasItsFilters) {
    struct Case {
        const char* state;
        LockdownRequest request;
        Layer layer;
        Action action;
        Match match;
        std::size_t count;
    };
    const LockdownRequest lan = blockOn(true, {"203.0.113.5", "2001:db8::7"});
    const LockdownRequest noLan = blockOn(false, {"203.0.113.5"});
    const Case cases[] = {
        // Everything else is blocked both ways in both families.
        {"no LAN", noLan, Layer::ConnectV4, Action::Block, Match::Everything, 1},
        {"no LAN", noLan, Layer::AcceptV4, Action::Block, Match::Everything, 1},
        {"no LAN", noLan, Layer::ConnectV6, Action::Block, Match::Everything, 1},
        {"no LAN", noLan, Layer::AcceptV6, Action::Block, Match::Everything, 1},
        // Loopback and the tunnel pass both ways.
        {"no LAN", noLan, Layer::AcceptV6, Action::Permit, Match::Loopback, 1},
        {"no LAN", noLan, Layer::ConnectV4, Action::Permit, Match::Tunnel, 1},
        // Servers only in their own family, outgoing.
        {"no LAN", noLan, Layer::ConnectV4, Action::Permit, Match::Server, 1},
        {"no LAN", noLan, Layer::ConnectV6, Action::Permit, Match::Server, 0},
        {"no LAN", noLan, Layer::AcceptV4, Action::Permit, Match::Server, 0},
        {"LAN", lan, Layer::ConnectV6, Action::Permit, Match::Server, 1},
        // DHCP both families; neighbour discovery is IPv6's.
        {"no LAN", noLan, Layer::ConnectV4, Action::Permit, Match::Dhcp, 1},
        {"no LAN", noLan, Layer::ConnectV6, Action::Permit, Match::Dhcp, 1},
        {"no LAN", noLan, Layer::AcceptV6, Action::Permit, Match::NeighbourDiscovery, 1},
        {"no LAN", noLan, Layer::ConnectV4, Action::Permit, Match::NeighbourDiscovery, 0},
        // The LAN only when allowed, every range both ways.
        {"no LAN", noLan, Layer::ConnectV4, Action::Permit, Match::Lan, 0},
        {"LAN", lan, Layer::ConnectV4, Action::Permit, Match::Lan, 6},
        {"LAN", lan, Layer::AcceptV6, Action::Permit, Match::Lan, 3},
        {"LAN", lan, Layer::ConnectV6, Action::Block, Match::Dns, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countOf(wfpFilters(c.request), c.layer, c.action, c.match), c.count)
            << c.state << " layer " << static_cast<int>(c.layer) << " match "
            << static_cast<int>(c.match);
    }
    EXPECT_TRUE(wfpFilters(LockdownRequest{}).empty());
    LockdownRequest status;
    status.action = LockdownRequest::Action::Status;
    EXPECT_TRUE(wfpFilters(status).empty());
}

// What decides first: nothing the user allowed outweighs loopback and the tunnel, a DNS query
// outside the tunnel is blocked even to the LAN, and the block of everything comes last.
TEST(WfpFiltersTest, WeightsOrderTheDecisions) {
    const std::vector<WfpFilter> filters = wfpFilters(blockOn(true, {"203.0.113.5"}));
    auto weightOf = [&](Match match) {
        const auto found = std::find_if(filters.begin(), filters.end(),
                                        [&](const WfpFilter& f) { return f.match == match; });
        EXPECT_NE(found, filters.end());
        return found != filters.end() ? found->weight : 0;
    };
    EXPECT_GT(weightOf(Match::Tunnel), weightOf(Match::Server));
    EXPECT_GT(weightOf(Match::Server), weightOf(Match::Dns));
    EXPECT_GT(weightOf(Match::Dns), weightOf(Match::Lan));
    EXPECT_GT(weightOf(Match::Lan), weightOf(Match::Everything));
    for (const WfpFilter& filter : filters) {
        const bool addressed = filter.match == Match::Server || filter.match == Match::Lan;
        EXPECT_EQ(filter.address.empty(), !addressed) << static_cast<int>(filter.match);
    }
    EXPECT_EQ(std::count_if(filters.begin(), filters.end(),
                            [](const WfpFilter& f) { return f.address == "203.0.113.5"; }),
              1);
}

}  // namespace
}  // namespace zelvan
