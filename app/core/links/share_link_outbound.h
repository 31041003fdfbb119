#pragma once
// Pieces every share-link scheme reader shares.

#include <optional>
#include <string>
#include <string_view>

#include "text/json_util.h"

namespace zelvan::share_link {

inline constexpr int kDefaultPort = 443;
inline constexpr int kUserLevel = 8;

// The one error for links that cannot be read at all.
[[noreturn]] void failInvalidUrl();

// A value or JSON null (which pruning removes).
Json orNull(const std::optional<std::string>& value);

// Empty text counts as absent.
std::optional<std::string> nonEmpty(std::optional<std::string> value);

// {"tag": "proxy", "protocol", "settings", "streamSettings", "mux": off}: the shape of every
// proxy outbound except the socks and hysteria ones.
Json proxyOutbound(std::string_view protocol, Json settings, Json stream);

}  // namespace zelvan::share_link
