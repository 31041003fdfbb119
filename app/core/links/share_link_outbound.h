#pragma once
// Pieces every share-link scheme reader shares.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/json_util.h"

namespace zelvan::share_link {

inline constexpr int kDefaultPort = 443;
inline constexpr int kUserLevel = 8;

// The one error for links that cannot be read at all.
[[noreturn]] void failInvalidUrl();

// Links the current core cannot run: a transport or flow it dropped.
[[noreturn]] void failUnsupportedTransport();

// Something else of the link the core cannot run; `message` says what.
[[noreturn]] void failUnsupported(const std::string& ru, const std::string& en);

// The server's address as written in the link. Throws when it is empty, holds white space or
// a control character (also when percent-escaped), or is neither an IP address nor a name DNS
// can carry: the core could never reach it.
std::string serverAddress(std::string address);

// The port as written in the link, which may leave it out (443). Throws unless it is a whole
// number from 1 to 65535.
int serverPort(std::optional<std::int64_t> port);
[[noreturn]] void failPort();

// Throws for a flow of the retired XTLS family ("xtls-rprx-direct", "-origin", "-splice" and
// their "-udp443" forms); the vision flows and any other value pass.
void requireCurrentFlow(const std::optional<std::string>& flow);

// A value or JSON null (which pruning removes).
Json orNull(const std::optional<std::string>& value);

// Empty text counts as absent.
std::optional<std::string> nonEmpty(std::optional<std::string> value);

// {"tag": "proxy", "protocol", "settings", "streamSettings", "mux": off}: the shape of every
// proxy outbound except the socks and hysteria ones.
Json proxyOutbound(std::string_view protocol, Json settings, Json stream);

}  // namespace zelvan::share_link
