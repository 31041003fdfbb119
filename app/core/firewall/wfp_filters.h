#pragma once
// The lockdown's filters for Windows' filtering platform: which filters a block consists of, in
// a sublayer of our own. The platform side adds them as they are listed (and removes the whole
// sublayer for "off"); deciding what goes in is this pure function, so it is tested everywhere.

#include <cstdint>
#include <string>
#include <vector>

#include "core/firewall/lockdown_request.h"

namespace zelvan {

struct WfpFilter {
    // Where a connection is decided: going out (connect) or coming in (accept), per family.
    enum class Layer { ConnectV4, ConnectV6, AcceptV4, AcceptV6 };
    enum class Action { Permit, Block };
    // What the filter's conditions match.
    enum class Match {
        Everything,
        Loopback,            // the loopback interface
        Tunnel,              // the tunnel's adapter
        Server,              // `address`, one of the servers
        Dhcp,                // UDP 68→67 (v4) or 546→547 (v6)
        NeighbourDiscovery,  // ICMPv6 router and neighbour solicitation and advertisement
        Dns,                 // port 53, TCP and UDP
        Lan,                 // `address`, a private, link-local or multicast prefix
    };

    Layer layer;
    Action action;
    Match match;
    // Higher weights are decided first within our sublayer.
    std::uint8_t weight;
    // An address or prefix for Server and Lan; empty otherwise.
    std::string address;

    bool operator==(const WfpFilter&) const = default;
};

// Weights, highest first: loopback and tunnel; servers, DHCP and neighbour discovery; DNS
// outside the tunnel blocked; the LAN; everything else blocked.
inline constexpr std::uint8_t kWeightLocal = 15;
inline constexpr std::uint8_t kWeightNeeded = 12;
inline constexpr std::uint8_t kWeightDns = 9;
inline constexpr std::uint8_t kWeightLan = 6;
inline constexpr std::uint8_t kWeightBlockAll = 0;

// The filters of a block (Action::On); none for Action::Off and Action::Status.
std::vector<WfpFilter> wfpFilters(const LockdownRequest& request);

}  // namespace zelvan
