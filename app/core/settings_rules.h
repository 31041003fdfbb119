#pragma once
// What a stored settings record must satisfy, for every way of changing it (the settings screen,
// zelvan-cli): numbers within their ranges, choices among their values, a web address to check
// with, two different proxy ports.

#include <array>
#include <cstdint>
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

// "Enter a number from MIN to MAX", in the interface language.
std::string numberRangeMessage(std::int64_t min, std::int64_t max);

// Every rule `settings` breaks, each as "key: reason" ("mtu: Enter a number from 1280 to 9000");
// empty when it may be stored.
std::vector<std::string> settingsProblems(const AppSettings& settings);

// The record as stored: a blank check URL stands for the default one.
AppSettings normalizedSettings(AppSettings settings);

}  // namespace zelvan
