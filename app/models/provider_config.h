#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/json_util.h"

namespace zelvan {

// A VPN seller's signed metadata; the same keys serve the platform payload and the stored form.
struct ProviderConfig {
    std::string provider;
    std::string name;
    std::optional<std::string> renewUrl;
    std::optional<std::string> supportUrl;
    std::vector<std::string> domains;
    bool lock = false;
    bool star = false;
    bool supportAllowed = false;
    bool hideCatalog = false;
    bool limited = false;
    bool revoked = false;
    std::int64_t exp = 0;

    // Throws DecodeError when a key holds a value of the wrong JSON type.
    static ProviderConfig fromPayload(const Json& object);
    Json toJson() const;

    bool operator==(const ProviderConfig&) const = default;
};

}  // namespace zelvan
