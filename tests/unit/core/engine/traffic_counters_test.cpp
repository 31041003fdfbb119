/*
 * Checks how sumOutboundTraffic parses a JSON statistics body and adds the uplink and downlink of
 * its outbounds into two totals owned by the caller. One table holds bodies that are summed, the
 * other bodies that end in std::runtime_error. Both tests start the totals at -1, which tells a
 * total set to zero from one left untouched.
 */
#include "core/engine/traffic_counters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zelvan {
namespace {

TEST(TrafficCounters, SumsProxyOutboundsOnly) {
    struct Case {
        const char* body;
        std::int64_t up;
        std::int64_t down;
    };
    // In the second case 10 + 1 and 20 + 2 give 11 and 22, as block and blackhole are left out. A
    // null uplink adds nothing, and 7.9 is cut to 7.
    const Case cases[] = {
        {R"({"stats":{"outbound":{"proxy":{"uplink":1000,"downlink":5000},)"
         R"("direct":{"uplink":99,"downlink":99}}}})",
         1000, 5000},
        {R"({"stats":{"outbound":{"proxy":{"uplink":10,"downlink":20},"fragment":{"uplink":1,)"
         R"("downlink":2},"block":{"uplink":5},"blackhole":{"downlink":5}}}})",
         11, 22},
        {R"({"stats":{"outbound":{"proxy":{"uplink":null},"x":{"downlink":7.9}}}})", 0, 7},
        // The builder's own outbounds for the user's rules; a seller's look-alike counts.
        {R"({"stats":{"outbound":{"proxy":{"uplink":1},"zelvan-direct":{"uplink":50},)"
         R"("zelvan-block-2":{"uplink":50},"zelvan-directory":{"uplink":2}}}})",
         3, 0},
        {R"({"memstats":{}})", 0, 0},
        {R"({"stats":{}})", 0, 0},
    };
    for (const Case& c : cases) {
        std::int64_t up = -1;
        std::int64_t down = -1;
        sumOutboundTraffic(c.body, up, down);
        EXPECT_EQ(up, c.up) << c.body;
        EXPECT_EQ(down, c.down) << c.body;
    }
}

TEST(TrafficCounters, FailuresKeepWhatWasSummedSoFar) {
    struct Case {
        const char* body;
        std::int64_t up;  // -1: untouched
        std::int64_t down;
    };
    // A wrong shape above the outbounds leaves -1. Entries count in the order of the body: b sorts
    // before proxy, yet proxy's 3 and 4 are in the totals when b fails.
    const Case cases[] = {
        {"not json", -1, -1},
        {"[1,2]", -1, -1},
        {"{\"stats\":{\"outbound\":[]}}", -1, -1},
        {"{\"a\":\"\xff\"}", -1, -1},  // not UTF-8
        {R"({"stats":{"outbound":{"proxy":{"uplink":3,"downlink":4},"b":{"uplink":"9"}}}})", 3, 4},
        {R"({"stats":{"outbound":{"proxy":{"uplink":3,"downlink":4},"b":5}}})", 3, 4},
        {R"({"stats":{"outbound":{"a":{"uplink":9e300}}}})", 0, 0},
    };
    for (const Case& c : cases) {
        std::int64_t up = -1;
        std::int64_t down = -1;
        EXPECT_THROW(sumOutboundTraffic(c.body, up, down), std::runtime_error) << c.body;
        EXPECT_EQ(up, c.up) << c.body;
        EXPECT_EQ(down, c.down) << c.body;
    }
}

}  // namespace
}  // namespace zelvan
