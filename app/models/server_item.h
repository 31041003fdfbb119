#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/ping.h"
#include "text/json_util.h"

namespace zelvan {

// One server: a share link or a complete core configuration as JSON text.
struct ServerItem {
    explicit ServerItem(std::string name = {}, std::optional<std::string> link = std::nullopt,
                        std::optional<std::string> json = std::nullopt,
                        std::optional<std::string> description = std::nullopt, Ping ping = {})
        : name(std::move(name)),
          link(std::move(link)),
          json(std::move(json)),
          description(std::move(description)),
          ping(ping) {}

    std::string name;
    std::optional<std::string> link;
    std::optional<std::string> json;
    std::optional<std::string> description;
    // The last measurement, or the one under way.
    Ping ping;
    // The display label, computed once on demand and never stored.
    mutable std::optional<std::string> labelCache;

    // Throws DecodeError when a key holds a value of the wrong JSON type.
    static ServerItem fromJson(const Json& object);
    Json toJson() const;

    // "json" for a JSON server; otherwise the link's scheme, lower-cased.
    std::string protocol() const;

    // Equality of the stored fields; the label cache is not part of the record.
    bool operator==(const ServerItem& other) const;
};

}  // namespace zelvan
