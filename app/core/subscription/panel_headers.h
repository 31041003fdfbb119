#pragma once
// What a seller's subscription panel says in the headers of its answer besides the traffic and
// the title: that it refused this device, how often to ask again, the account page, a name from
// the file name, the announcement's link and the day the traffic allowance resets. Every value
// is read tolerantly: one that cannot be read is absent, never a failure.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "text/date_time.h"

namespace zelvan {

// Header values by lower-cased name, as received (raw bytes).
using HeaderMap = std::map<std::string, std::string, std::less<>>;

// Why a panel gave this device no servers.
enum class DeviceRefusal {
    None,
    LimitReached,  // the seller's device limit is full
    NotSupported,  // the panel wanted a device identity it did not get
};

struct PanelHeaders {
    DeviceRefusal deviceRefusal = DeviceRefusal::None;
    // The seller's refresh period, within kMinUpdateInterval..kMaxUpdateInterval.
    std::optional<std::chrono::hours> updateInterval;
    // The account page ("profile-web-page-url"), limited to links that may be opened.
    std::optional<std::string> webPageUrl;
    // The file name of "content-disposition", without a subscription file's extension.
    std::optional<std::string> fileName;
    // Where the announcement leads ("announce-url"), limited to links that may be opened.
    std::optional<std::string> announceUrl;
    // When the traffic allowance starts again ("subscription-refill-date", Unix seconds).
    std::optional<DateTime> refillDate;
};

// A seller cannot make the program ask more than once an hour, nor less than once a week.
inline constexpr std::chrono::hours kMinUpdateInterval{1};
inline constexpr std::chrono::hours kMaxUpdateInterval{24 * 7};

PanelHeaders readPanelHeaders(const HeaderMap& headers);

// What the user is told when a panel refused this device, in the interface language, followed
// by the seller's own words (its announcement) on a line of their own when it sent any.
std::string deviceRefusalText(DeviceRefusal refusal, const std::optional<std::string>& announce);

// The building blocks, each for one header's value.

// "true", "1", "yes" or "on" in any letter case, surrounded by white space or not.
bool isTruthyHeader(std::string_view value);
// Whole hours; zero, negative and unreadable values are absent, larger ones are clamped.
std::optional<std::chrono::hours> readUpdateInterval(std::string_view value);
// "filename*=UTF-8''…" (percent-encoded) before "filename=…" (quoted or bare); a path or a
// control character makes it absent.
std::optional<std::string> readDispositionName(std::string_view value);
// Unix seconds after 1970 and before the year 10000.
std::optional<DateTime> readRefillDate(std::string_view value);

}  // namespace zelvan
