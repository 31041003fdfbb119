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
};

}  // namespace zelvan
