#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/server_item.h"
#include "text/date_time.h"

namespace zelvan {

// What one successful subscription download yields.
struct SubscriptionResult {
    std::vector<ServerItem> servers;  // never empty
    std::optional<std::string> title;
    std::optional<DateTime> expiresAt;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    std::optional<std::string> announce;
    std::optional<std::string> supportUrl;  // already limited to safe schemes
    // The file name the answer came as: the name when there is no title.
    std::optional<std::string> fileName;
    std::optional<std::string> announceUrl;  // limited to links that may be opened
    std::optional<std::string> webPageUrl;   // limited to links that may be opened
    std::optional<DateTime> refillAt;
    std::optional<std::int64_t> updateHours;
    // Proxies of the body left out because their protocol is not one the program speaks.
    std::size_t unsupported = 0;
    // Servers past the most one subscription keeps, left out.
    std::size_t overLimit = 0;
};

}  // namespace zelvan
