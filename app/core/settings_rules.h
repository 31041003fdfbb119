#pragma once
// What a stored settings record must satisfy, for every way of changing it (the settings screen,
// zelvan-cli): numbers within their ranges, choices among their values, a web address to check
// with, two different proxy ports.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_settings.h"

namespace zelvan {

// A whole-number setting and the values it takes.
struct SettingRange {
    std::string_view key;
    std::int64_t AppSettings::*member;
    std::int64_t min;
    std::int64_t max;
};
const std::array<SettingRange, 4>& settingRanges();

// One value of a choice setting and its name in each language.
struct SettingOption {
    std::string_view value;
    std::string_view ru;
    std::string_view en;
};
// The values a choice setting (language, theme, ipMode) takes, in the order they are offered;
// empty for any other key. The settings screen offers these and the rules accept these.
std::span<const SettingOption> settingOptions(std::string_view key);

// Whether a setting shapes the tunnel, so that changing it reconnects an active tunnel. The
// interface's own settings (language, theme), start-up and the check URL do not.
bool shapesTunnel(std::string_view key);
// Whether two records differ in a setting that shapes the tunnel.
bool tunnelSettingsDiffer(const AppSettings& a, const AppSettings& b);

// "Enter a number from MIN to MAX", in the interface language.
std::string numberRangeMessage(std::int64_t min, std::int64_t max);

// Every rule `settings` breaks, each as "key: reason" ("mtu: Enter a number from 1280 to 9000");
// empty when it may be stored.
std::vector<std::string> settingsProblems(const AppSettings& settings);

// The record as stored: a blank check URL stands for the default one.
AppSettings normalizedSettings(AppSettings settings);

}  // namespace zelvan
