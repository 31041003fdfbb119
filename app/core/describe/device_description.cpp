/*
 * Turns the system's raw facts into three map entries, replacing earlier values and leaving other
 * keys alone.
 */
#include "core/describe/device_description.h"

#include "text/text.h"

namespace zelvan {

void describeDevice(DeviceInfo& info, const DeviceFacts& facts) {
    std::string product = facts.productName;
    const std::optional<std::int64_t> build = text::parseInt(facts.build);
    // A build that is no number keeps the name; 22631 turns "Windows 10 Pro" into "Windows 11
    // Pro".
    if (build && *build >= 22000) {
        if (const std::size_t at = product.find("Windows 10"); at != std::string::npos) {
            product.replace(at, 10, "Windows 11");
        }
    }
    info["os_version"] = facts.displayVersion + " (" + facts.build + ")";
    info["model"] = product + " - " + facts.computerName;
    info["os_name"] = product;
}

}  // namespace zelvan
