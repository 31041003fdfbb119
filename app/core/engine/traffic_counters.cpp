/*
 * Parses the metrics document, checks its shape level by level, and only then resets and fills the
 * caller's totals. Absent or null levels mean no traffic yet and give zeros, while a level of
 * another type throws.
 */
#include "core/engine/traffic_counters.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/config/config_builder.h"
#include "text/json_util.h"

namespace zelvan {
namespace {

std::int64_t counter(const Json& entry, const char* key) {
    const Json* value = json::find(entry, key);
    if (value == nullptr || value->is_null()) {
        return 0;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        // Truncation goes toward zero, so 1536.9 counts as 1536. The bound below lies just under
        // the largest 64-bit value, about 9.22e18.
        const double number = std::trunc(value->get<double>());
        // Outside the range a conversion would be undefined; such a counter is broken.
        if (std::isfinite(number) && std::abs(number) < 9.2e18) {
            return static_cast<std::int64_t>(number);
        }
    }
    throw std::runtime_error(std::string("bad counter ") + key);
}

}  // namespace

void sumOutboundTraffic(std::string_view body, std::int64_t& up, std::int64_t& down) {
    const std::optional<Json> document = json::parse(body);
    if (!document || !document->is_object()) {
        throw std::runtime_error("metrics are not a JSON object");
    }
    const Json* stats = json::find(*document, "stats");
    if (stats != nullptr && !stats->is_null() && !stats->is_object()) {
        throw std::runtime_error("stats is not an object");
    }
    const Json* outbound =
        stats != nullptr && stats->is_object() ? json::find(*stats, "outbound") : nullptr;
    if (outbound != nullptr && !outbound->is_null() && !outbound->is_object()) {
        throw std::runtime_error("stats.outbound is not an object");
    }
    // Reset only after the shape checks, so a document rejected above leaves the caller's earlier
    // totals untouched.
    up = 0;
    down = 0;
    if (outbound == nullptr || outbound->is_null()) {
        return;
    }
    for (const auto& [tag, entry] : outbound->items()) {
        if (ConfigBuilder::bypassesTunnel(tag)) {
            continue;
        }
        if (!entry.is_object()) {
            throw std::runtime_error("counters of " + tag + " are not an object");
        }
        // The uplink is added before the downlink is read, so a downlink of the wrong type throws
        // with this entry's uplink already in the total.
        if (__builtin_add_overflow(up, counter(entry, "uplink"), &up) ||
            __builtin_add_overflow(down, counter(entry, "downlink"), &down)) {
            throw std::runtime_error("counters of " + tag + " overflow");
        }
    }
}

}  // namespace zelvan
