#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_util.h"

namespace zelvan {

// What a push message may ask of the program instead of being shown. A command this version
// does not know is kept as one, so it is neither shown nor run.
enum class PushCommand { Refresh, Unknown };

// The command a "command" text names.
PushCommand pushCommandFromText(std::string_view text);

// A message delivered by the provider platform.
struct PushMessage {
    std::int64_t id = 0;
    std::string provider;
    std::string title;
    std::string body;
    std::optional<std::string> openUrl;
    std::optional<PushCommand> command;

    // Throws DecodeError when "id" is not an integer or another key has the wrong type.
    static PushMessage fromJson(const Json& object);
    // A platform's answer: UTF-8 JSON text holding an array of messages. Strict: a single
    // element that cannot be read loses the whole list (throws DecodeError), so no message of a
    // broken answer is shown and the last id seen does not move past it.
    static std::vector<PushMessage> listFromText(std::string_view body);

    bool operator==(const PushMessage&) const = default;
};

}  // namespace zelvan
