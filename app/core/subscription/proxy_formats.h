#pragma once
// Proxies of other programs' configuration formats — sing-box's "outbounds" and Clash's
// "proxies" — read into the share link that says the same. A server that comes this way is then
// exactly the server its link would make: one converter, one configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/json_util.h"

namespace zelvan {

// One proxy in the terms every share link uses.
struct ProxyFields {
    std::string protocol;  // vless, vmess, trojan, ss, socks, hysteria2
    std::string name;
    std::string server;
    std::int64_t port = 0;
    std::string secret;  // UUID (vless, vmess), password (trojan, ss, hysteria2, socks)
    std::string user;    // socks
    std::string method;  // Shadowsocks cipher, VMess security
    std::int64_t alterId = 0;
    std::string flow;
    std::string network = "tcp";  // tcp, ws, grpc, httpupgrade
    std::optional<std::string> host;
    std::optional<std::string> path;
    std::optional<std::string> serviceName;
    bool tls = false;
    std::optional<std::string> serverName;
    std::optional<std::string> fingerprint;
    std::vector<std::string> alpn;
    std::optional<std::string> publicKey;  // REALITY, with shortId
    std::optional<std::string> shortId;
    std::optional<std::string> obfsPassword;  // Hysteria2's Salamander
};

// What one entry of a proxy list is.
struct ProxyEntry {
    enum class Kind {
        Proxy,        // `fields` holds it
        Unsupported,  // a proxy of a protocol or transport the program does not speak
        NotAProxy,    // a selector, a direct or blocking route, DNS, an entry without an address
    };
    Kind kind = Kind::NotAProxy;
    ProxyFields fields;
};

// An element of a sing-box configuration's "outbounds".
ProxyEntry singBoxOutbound(const Json& outbound);
// An element of a Clash (mihomo) configuration's "proxies".
ProxyEntry clashProxy(const Json& proxy);

// The share link for the fields.
std::string shareLinkOf(const ProxyFields& fields);

}  // namespace zelvan
