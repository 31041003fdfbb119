#include "core/firewall/nft_ruleset.h"

#include <vector>

#include "core/config/config_builder.h"

namespace zelvan {
namespace {

// Private, link-local and multicast ranges: the LAN, when the user allows it.
constexpr std::string_view kLan4 =
    "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255";
constexpr std::string_view kLan6 = "fe80::/10, fc00::/7, ff00::/8";

std::string addressSet(const std::vector<IpAddress>& servers, IpAddress::Family family) {
    std::string out;
    for (const IpAddress& server : servers) {
        if (server.family() == family) {
            out += out.empty() ? "" : ", ";
            out += server.text();
        }
    }
    return out;
}

// The rules output and forward share: what may leave besides the tunnel and loopback.
std::string allowedOut(const LockdownRequest& request, std::string_view indent) {
    const std::string in(indent);
    std::string out;
    const std::string servers4 = addressSet(request.servers, IpAddress::Family::V4);
    const std::string servers6 = addressSet(request.servers, IpAddress::Family::V6);
    if (!servers4.empty()) {
        out += in + "ip daddr { " + servers4 + " } accept\n";
    }
    if (!servers6.empty()) {
        out += in + "ip6 daddr { " + servers6 + " } accept\n";
    }
    // Getting and keeping an address: DHCP, router and neighbour discovery (link-local only).
    out += in + "udp sport 68 udp dport 67 accept\n";
    out += in + "ip6 daddr { fe80::/10, ff02::/16 } udp sport 546 udp dport 547 accept\n";
    // Hop limit 255 is what receivers demand of these messages, so they never leave the link.
    out += in +
           "icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } "
           "ip6 hoplimit 255 accept\n";
    out += in + "ip6 daddr ff02::16 icmpv6 type mld2-listener-report accept\n";
    // A resolver outside the tunnel is never asked, not even one on the LAN.
    out += in + "meta l4proto { tcp, udp } th dport 53 counter drop\n";
    if (request.allowLan) {
        out += in + "ip daddr { " + std::string(kLan4) + " } accept\n";
        out += in + "ip6 daddr { " + std::string(kLan6) + " } accept\n";
    }
    return out;
}

}  // namespace

std::string nftRuleset(const LockdownRequest& request) {
    const std::string table = std::string(kNftFamily) + " " + std::string(kNftTable);
    // Declaring the table first makes the delete succeed when there is none.
    std::string out = "table " + table + "\ndelete table " + table + "\n";
    if (request.action != LockdownRequest::Action::On) {
        return out;
    }
    const std::string tunnel = "\"" + std::string(kTunnelInterface) + "\"";
    out += "table " + table + " {\n";
    out += "    chain output {\n";
    out += "        type filter hook output priority 0; policy drop;\n";
    out += "        oifname \"lo\" accept\n";
    out += "        oifname " + tunnel + " accept\n";
    out += allowedOut(request, "        ");
    out += "        counter drop\n";
    out += "    }\n";
    out += "    chain forward {\n";
    out += "        type filter hook forward priority 0; policy drop;\n";
    out += "        oifname " + tunnel + " accept\n";
    out += "        iifname " + tunnel + " ct state established,related accept\n";
    if (request.allowLan) {
        out += "        ip daddr { " + std::string(kLan4) + " } accept\n";
        out += "        ip6 daddr { " + std::string(kLan6) + " } accept\n";
    }
    out += "        counter drop\n";
    out += "    }\n";
    out += "}\n";
    return out;
}

}  // namespace zelvan
