#pragma once
// Reads the byte totals of the proxy outbounds from the core's metrics document.

#include <cstdint>
#include <string_view>

namespace zelvan {

// Sums "uplink" and "downlink" over stats.outbound of `body`, leaving out the outbounds that
// bypass the tunnel ("direct", "block", "blackhole" and the builder's own); a missing or null
// counter counts as 0, a fraction is cut. `up` and `down` are set to 0 once the document is read,
// then summed into, so that when a counter of the wrong type stops the summing
// (std::runtime_error), the totals so far stand. A body that is not a JSON object throws before
// they are touched.
void sumOutboundTraffic(std::string_view body, std::int64_t& up, std::int64_t& down);

}  // namespace zelvan
