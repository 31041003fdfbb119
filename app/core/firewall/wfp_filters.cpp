/*
 * Turns a lockdown request into a flat list of permit and block filters, built in one pass for
 * IPv4 and one for IPv6. Each filter carries a weight, and it is the weight, not the place in the
 * list, that ranks a permit above or below a block. A request other than "on" gives an empty list.
 */
#include "core/firewall/wfp_filters.h"

#include <array>
#include <string_view>

namespace zelvan {
namespace {

using Layer = WfpFilter::Layer;
using Action = WfpFilter::Action;
using Match = WfpFilter::Match;

constexpr std::array<std::string_view, 6> kLan4 = {"10.0.0.0/8",     "172.16.0.0/12",
                                                   "192.168.0.0/16", "169.254.0.0/16",
                                                   "224.0.0.0/4",    "255.255.255.255/32"};
constexpr std::array<std::string_view, 3> kLan6 = {"fe80::/10", "fc00::/7", "ff00::/8"};

}  // namespace

std::vector<WfpFilter> wfpFilters(const LockdownRequest& request) {
    std::vector<WfpFilter> filters;
    if (request.action != LockdownRequest::Action::On) {
        return filters;
    }
    // With one IPv4 server and no LAN the result is 19 filters. IPv4 gets 9: four local, the
    // server, DHCP, DNS and two that block the rest. IPv6 gets 10: no server, but two for
    // neighbour discovery.
    for (const bool v6 : {false, true}) {
        const Layer connect = v6 ? Layer::ConnectV6 : Layer::ConnectV4;
        const Layer accept = v6 ? Layer::AcceptV6 : Layer::AcceptV4;
        const IpAddress::Family family = v6 ? IpAddress::Family::V6 : IpAddress::Family::V4;
        for (const Layer layer : {connect, accept}) {
            filters.push_back({layer, Action::Permit, Match::Loopback, kWeightLocal, {}});
            filters.push_back({layer, Action::Permit, Match::Tunnel, kWeightLocal, {}});
        }
        // Servers are permitted in the connect layer alone, since the core calls them and not the
        // other way round.
        for (const IpAddress& server : request.servers) {
            if (server.family() == family) {
                filters.push_back(
                    {connect, Action::Permit, Match::Server, kWeightNeeded, server.text()});
            }
        }
        filters.push_back({connect, Action::Permit, Match::Dhcp, kWeightNeeded, {}});
        if (v6) {
            for (const Layer layer : {connect, accept}) {
                filters.push_back(
                    {layer, Action::Permit, Match::NeighbourDiscovery, kWeightNeeded, {}});
            }
        }
        // A resolver outside the tunnel is never asked, not even one on the LAN.
        filters.push_back({connect, Action::Block, Match::Dns, kWeightDns, {}});
        if (request.allowLan) {
            // The two arrays differ in length and so in type; copying them into vectors gives both
            // branches one type to loop over.
            for (const std::string_view prefix :
                 v6 ? std::vector<std::string_view>(kLan6.begin(), kLan6.end())
                    : std::vector<std::string_view>(kLan4.begin(), kLan4.end())) {
                for (const Layer layer : {connect, accept}) {
                    filters.push_back(
                        {layer, Action::Permit, Match::Lan, kWeightLan, std::string(prefix)});
                }
            }
        }
        for (const Layer layer : {connect, accept}) {
            filters.push_back({layer, Action::Block, Match::Everything, kWeightBlockAll, {}});
        }
    }
    return filters;
}

}  // namespace zelvan
