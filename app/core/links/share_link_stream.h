#pragma once
// The stream settings of a share-link outbound: the template, the transport step and the
// security step, shared by every scheme that carries a transport.

#include <optional>
#include <string>

#include "text/json_util.h"

namespace zelvan::share_link {

// What the link says about its transport. Absent values take the transport's defaults.
struct TransportInput {
    std::string name = "tcp";
    std::optional<std::string> headerType;  // also the header type of KCP
    std::optional<std::string> host;
    std::optional<std::string> path;
    std::optional<std::string> seed;
    std::optional<std::string> mode;  // gRPC multi mode, XHTTP mode
    std::optional<std::string> serviceName;
    std::optional<Json> extra;  // an object when present
};

// What the link says about its security layer; the scheme has applied its own defaults.
struct SecurityInput {
    std::string security;
    std::optional<std::string> serverName;  // used as given, even when empty
    std::optional<std::string> fingerprint;
    std::optional<std::string> alpn;  // comma-separated; only non-empty text
    std::optional<std::string> publicKey;
    std::optional<std::string> shortId;
    std::optional<std::string> spiderX;
    std::optional<std::string> pinnedPeerCertSha256;
    std::optional<std::string> verifyPeerCertByName;
};

// {"network": "tcp", "security": ""} followed by every transport and security key as null, so
// that whatever the steps fill keeps one fixed order.
Json streamTemplate();

// Writes the network and the transport's settings; returns the default server name. Throws
// LinkError for a transport the core no longer has (HTTP/2, QUIC).
std::string applyTransport(Json& stream, const TransportInput& input);

// Writes the security value and, for "tls" and "reality", their settings. Throws LinkError
// for "xtls", which the core no longer has.
void applySecurity(Json& stream, const SecurityInput& input, const std::string& defaultServerName);

}  // namespace zelvan::share_link
