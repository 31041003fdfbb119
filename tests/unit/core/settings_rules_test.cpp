#include "core/settings_rules.h"

#include <gtest/gtest.h>

#include "core/lang.h"

namespace zelvan {
namespace {

TEST(SettingsRulesTest, NumbersOutsideTheirRangeAreRefusedByName) {
    Lang::setCurrent("en");
    struct Case {
        std::int64_t AppSettings::*member;
        std::int64_t value;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {&AppSettings::mtu, 1279, "mtu: Enter a number from 1280 to 9000"},
        {&AppSettings::mtu, 1280, std::nullopt},
        {&AppSettings::mtu, 9000, std::nullopt},
        {&AppSettings::mtu, 9001, "mtu: Enter a number from 1280 to 9000"},
        {&AppSettings::muxConcurrency, 0, "muxConcurrency: Enter a number from 1 to 128"},
        {&AppSettings::muxConcurrency, 128, std::nullopt},
        {&AppSettings::socksPort, 1023, "socksPort: Enter a number from 1024 to 65535"},
        {&AppSettings::httpPort, 65536, "httpPort: Enter a number from 1024 to 65535"},
        {&AppSettings::httpPort, -1, "httpPort: Enter a number from 1024 to 65535"},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.*c.member = c.value;
        EXPECT_EQ(settingsProblem(settings), c.problem) << c.value;
    }
    EXPECT_EQ(settingsProblem(AppSettings()), std::nullopt);

    Lang::setCurrent("ru");
    AppSettings tiny;
    tiny.mtu = 1;
    EXPECT_EQ(settingsProblem(tiny), "mtu: Нужно число от 1280 до 9000");
    Lang::setCurrent("system");
}

TEST(SettingsRulesTest, ABlankCheckUrlStandsForTheDefault) {
    AppSettings blank;
    blank.pingUrl = "  ";
    EXPECT_EQ(normalizedSettings(blank).pingUrl, AppSettings::defaultPingUrl());
    AppSettings own;
    own.pingUrl = "http://127.0.0.1:9/check";
    EXPECT_EQ(normalizedSettings(own), own);
}

}  // namespace
}  // namespace zelvan
