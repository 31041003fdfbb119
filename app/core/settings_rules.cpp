#include "core/settings_rules.h"

#include "core/lang.h"
#include "text/text.h"

namespace zelvan {

const std::array<SettingRange, 4>& settingRanges() {
    static const std::array<SettingRange, 4> ranges = {{
        {"muxConcurrency", &AppSettings::muxConcurrency, 1, 128},
        {"mtu", &AppSettings::mtu, 1280, 9000},
        {"socksPort", &AppSettings::socksPort, 1024, 65535},
        {"httpPort", &AppSettings::httpPort, 1024, 65535},
    }};
    return ranges;
}

std::string numberRangeMessage(std::int64_t min, std::int64_t max) {
    return zelvan::tr("Нужно число от ", "Enter a number from ") + std::to_string(min) +
           zelvan::tr(" до ", " to ") + std::to_string(max);
}

std::optional<std::string> settingsProblem(const AppSettings& settings) {
    for (const SettingRange& range : settingRanges()) {
        const std::int64_t value = settings.*range.member;
        if (value < range.min || value > range.max) {
            return std::string(range.key) + ": " + numberRangeMessage(range.min, range.max);
        }
    }
    return std::nullopt;
}

AppSettings normalizedSettings(AppSettings settings) {
    if (text::trim(settings.pingUrl).empty()) {
        settings.pingUrl = AppSettings::defaultPingUrl();
    }
    return settings;
}

}  // namespace zelvan
