#pragma once
// Small display helpers every screen shares: byte counts, dates and server names as people read
// them, in the interface language.

#include <cstdint>
#include <string>
#include <string_view>

#include "text/date_time.h"

namespace zelvan {

// "512 B", "1.5 KB", "150 KB" (Russian units in Russian); powers of 1024, nothing beyond TB.
// Zero and negative counts are "0 B". The decimal separator is always a full stop.
std::string formatBytes(std::int64_t bytes);

// "05.03.2025": the date's own calendar fields, no time-zone conversion.
std::string formatDate(const DateTime& date);

// The name, or "Server" in the interface language when it is empty.
std::string serverTitle(std::string_view name);

}  // namespace zelvan
