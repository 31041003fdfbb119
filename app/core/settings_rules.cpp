/*
 * Holds the rules for settings as tables and checks a record against them. Ranges and choices are
 * rows that carry a pointer to the AppSettings member, so one loop covers every row and a new
 * setting of either sort needs only a new row. The checks report problems as texts and change
 * nothing; normalizedSettings is the one function that alters a record, and it works on its own
 * copy. The tunnel comparison is separate and walks the full field list of AppSettings.
 */
#include "core/settings_rules.h"

#include <algorithm>

#include "core/lang.h"
#include "text/text.h"

namespace zelvan {
namespace {

// A text setting and the values it takes.
struct SettingChoice {
    std::string_view key;
    // The array below holds exactly three options, so a choice with a different number of values
    // needs another container.
    std::string AppSettings::*member;
    std::array<SettingOption, 3> options;
};

constexpr std::array<SettingChoice, 3> kChoices = {{
    {"language",
     &AppSettings::language,
     {{{"system", "Как в системе", "System"},
       {"ru", "Русский", "Русский"},
       {"en", "English", "English"}}}},
    {"theme",
     &AppSettings::theme,
     {{{"system", "Как в системе", "System"},
       {"dark", "Тёмная", "Dark"},
       {"light", "Светлая", "Light"}}}},
    {"ipMode",
     &AppSettings::ipMode,
     {{{"auto", "Auto", "Auto"}, {"ipv4", "IPv4", "IPv4"}, {"ipv6", "IPv6", "IPv6"}}}},
}};

// Everything else shapes the tunnel: routing, applications, fragmentation, multiplexing, the
// IP mode, DNS, MTU, the local proxy and the LAN.
constexpr std::array<std::string_view, 4> kOutsideTheTunnel = {"language", "theme", "autoConnect",
                                                               "pingUrl"};

bool isWebAddress(std::string_view url) {
    const std::string lower = text::toLower(url);
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (lower.starts_with(scheme) && lower.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::span<const SettingOption> settingOptions(std::string_view key) {
    for (const SettingChoice& choice : kChoices) {
        if (choice.key == key) {
            // The span points into the constant table, so it stays valid for the whole run.
            return choice.options;
        }
    }
    return {};
}

// Works by exclusion: a key that is not listed, even an unknown one, counts as shaping the tunnel.
// A new setting therefore causes a reconnect until it is added to the list.
bool shapesTunnel(std::string_view key) {
    return std::find(kOutsideTheTunnel.begin(), kOutsideTheTunnel.end(), key) ==
           kOutsideTheTunnel.end();
}

bool tunnelSettingsDiffer(const AppSettings& a, const AppSettings& b) {
    for (const AppSettings::Field& field : AppSettings::fields()) {
        if (!shapesTunnel(field.key)) {
            continue;
        }
        // Field members point to values of different types, so the generic lambda is instantiated
        // for each type and compares like with like.
        const bool differs =
            std::visit([&](auto member) { return a.*member != b.*member; }, field.member);
        if (differs) {
            return true;
        }
    }
    return false;
}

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

// Collects every problem instead of stopping at the first. A blank pingUrl is reported too, so
// normalizedSettings has to run first where blank should mean the default.
std::vector<std::string> settingsProblems(const AppSettings& settings) {
    std::vector<std::string> problems;
    for (const SettingRange& range : settingRanges()) {
        const std::int64_t value = settings.*range.member;
        // Both ends are allowed: an mtu of 1280 passes and 1279 is reported.
        if (value < range.min || value > range.max) {
            problems.push_back(std::string(range.key) + ": " +
                               numberRangeMessage(range.min, range.max));
        }
    }
    for (const SettingChoice& choice : kChoices) {
        const std::string& value = settings.*choice.member;
        std::vector<std::string> values;
        for (const SettingOption& option : choice.options) {
            values.emplace_back(option.value);
        }
        if (std::find(values.begin(), values.end(), value) == values.end()) {
            problems.push_back(std::string(choice.key) + ": " +
                               zelvan::tr("выберите одно из: ", "choose one of: ") +
                               text::join(values, ", "));
        }
    }
    if (!isWebAddress(settings.pingUrl)) {
        problems.push_back("pingUrl: " + zelvan::tr("нужен адрес http:// или https://",
                                                    "enter an http:// or https:// address"));
    }
    // Checked whatever the range check said, so both ports set to 80 give three problems: one
    // range message for each port and this one.
    if (settings.socksPort == settings.httpPort) {
        problems.push_back("httpPort: " + zelvan::tr("порты SOCKS5 и HTTP должны различаться",
                                                     "the SOCKS5 and HTTP ports must differ"));
    }
    return problems;
}

AppSettings normalizedSettings(AppSettings settings) {
    // Only a blank address is replaced; any other is kept as written, with its surrounding spaces.
    if (text::trim(settings.pingUrl).empty()) {
        settings.pingUrl = AppSettings::defaultPingUrl();
    }
    return settings;
}

}  // namespace zelvan
