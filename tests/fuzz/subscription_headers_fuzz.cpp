// Any bytes as a subscription answer's headers, one "name: value" per line: the seller's panel
// headers, the traffic line and the title are read or left out; what is read keeps its promises
// (an update interval within the bounds a seller may ask for, links that may be opened, a file
// name without a path or a control character).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/external_link.h"
#include "core/subscription/panel_headers.h"
#include "core/subscription/subscription_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zelvan::HeaderMap headers;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            headers[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
        }
        start = end + 1;
    }
    const zelvan::PanelHeaders panel = zelvan::readPanelHeaders(headers);
    if (panel.updateInterval && (*panel.updateInterval < zelvan::kMinUpdateInterval ||
                                 *panel.updateInterval > zelvan::kMaxUpdateInterval)) {
        __builtin_trap();
    }
    for (const auto& link : {panel.webPageUrl, panel.announceUrl}) {
        if (link && !zelvan::isOpenableLink(*link)) {
            __builtin_trap();
        }
    }
    if (panel.fileName && std::any_of(panel.fileName->begin(), panel.fileName->end(), [](char c) {
            return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
        })) {
        __builtin_trap();
    }
    for (const auto& [name, value] : headers) {
        (void)zelvan::SubscriptionParser::parseUserInfo(value);
        (void)zelvan::SubscriptionParser::parseTitle(value);
        if (const auto interval = zelvan::readUpdateInterval(value)) {
            if (*interval < zelvan::kMinUpdateInterval || *interval > zelvan::kMaxUpdateInterval) {
                __builtin_trap();
            }
        }
        (void)zelvan::readDispositionName(value);
        (void)zelvan::readRefillDate(value);
    }
    return 0;
}
