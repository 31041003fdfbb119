#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/json_util.h"

namespace zelvan {

// A message delivered by the provider platform.
struct PushMessage {
    std::int64_t id = 0;
    std::string provider;
    std::string title;
    std::string body;
    std::optional<std::string> openUrl;
    std::optional<std::string> command;

    // Throws DecodeError when "id" is not an integer or another key has the wrong type.
    static PushMessage fromJson(const Json& object);

    bool operator==(const PushMessage&) const = default;
};

}  // namespace zelvan
