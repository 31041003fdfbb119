#include "core/links/share_link_outbound.h"

#include <utility>

#include "core/links/share_link.h"

namespace zelvan::share_link {

void failInvalidUrl() {
    throw LinkError(LinkError::Kind::InvalidArgument, "url is invalid");
}

Json orNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json();
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

Json proxyOutbound(std::string_view protocol, Json settings, Json stream) {
    Json outbound = Json::object();
    json::reserve(outbound, 5);
    outbound["tag"] = "proxy";
    outbound["protocol"] = std::string(protocol);
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = std::move(stream);
    // Carrying a mux block keeps the user's multiplexing setting off link servers.
    outbound["mux"] = Json::object({{"enabled", false}, {"concurrency", 8}});
    return outbound;
}

}  // namespace zelvan::share_link
