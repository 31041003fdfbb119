/*
 * Checks the rules for settings: which values are refused and with what words, how a blank check
 * address is filled in, which changes call for a reconnect, and which choices are offered. Most
 * tests are tables whose rows change a default AppSettings, so they rely on the defaults breaking
 * no rule, which the first row of the first table confirms. The fixture fixes the language,
 * because the problem texts are compared word for word.
 */
#include "core/settings_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/lang.h"

namespace zelvan {
namespace {

class SettingsRulesTest : public ::testing::Test {
protected:
    void SetUp() override { Lang::setCurrent("en"); }
    // Runs after a failed ASSERT too, and also undoes the switch to Russian made in the first
    // test.
    void TearDown() override { Lang::setCurrent("system"); }
};

TEST_F(SettingsRulesTest, EachBrokenRuleIsNamedByItsKey) {
    struct Case {
        const char* what;
        std::function<void(AppSettings&)> change;
        // Compared as a whole and in order; an empty list means the settings are accepted.
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"defaults", [](AppSettings&) {}, {}},
        {"mtu low",
         [](AppSettings& s) { s.mtu = 1279; },
         {"mtu: Enter a number from 1280 to 9000"}},
        {"mtu edges", [](AppSettings& s) { s.mtu = 9000; }, {}},
        {"mtu high",
         [](AppSettings& s) { s.mtu = 99'999'999; },
         {"mtu: Enter a number from 1280 to 9000"}},
        {"mux",
         [](AppSettings& s) { s.muxConcurrency = 0; },
         {"muxConcurrency: Enter a number from 1 to 128"}},
        {"ports",
         [](AppSettings& s) { s.socksPort = 1023; },
         {"socksPort: Enter a number from 1024 to 65535"}},
        {"port above",
         [](AppSettings& s) { s.httpPort = 70'000; },
         {"httpPort: Enter a number from 1024 to 65535"}},
        {"equal ports",
         [](AppSettings& s) { s.httpPort = s.socksPort; },
         {"httpPort: the SOCKS5 and HTTP ports must differ"}},
        {"language",
         [](AppSettings& s) { s.language = "xx"; },
         {"language: choose one of: system, ru, en"}},
        {"theme",
         [](AppSettings& s) { s.theme = "Dark"; },
         {"theme: choose one of: system, dark, light"}},
        {"ip mode",
         [](AppSettings& s) { s.ipMode = "ipv5"; },
         {"ipMode: choose one of: auto, ipv4, ipv6"}},
        {"file URL",
         [](AppSettings& s) { s.pingUrl = "file:///etc/passwd"; },
         {"pingUrl: enter an http:// or https:// address"}},
        {"bare scheme",
         [](AppSettings& s) { s.pingUrl = "https://"; },
         {"pingUrl: enter an http:// or https:// address"}},
        {"own check URL", [](AppSettings& s) { s.pingUrl = "HTTP://127.0.0.1:9/check"; }, {}},
        {"two at once",
         [](AppSettings& s) {
             s.mtu = 1;
             // An empty theme is a problem like an unknown one, not a request for the default.
             // Both problems are expected, with mtu first.
             s.theme = "";
         },
         {"mtu: Enter a number from 1280 to 9000", "theme: choose one of: system, dark, light"}},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that one change does not leak into the next.
        AppSettings settings;
        c.change(settings);
        EXPECT_EQ(settingsProblems(settings), c.problems) << c.what;
    }

    // Only the text after the key follows the language; "mtu" stays as it is.
    Lang::setCurrent("ru");
    AppSettings tiny;
    tiny.mtu = 1;
    EXPECT_EQ(settingsProblems(tiny), std::vector<std::string>{"mtu: Нужно число от 1280 до 9000"});
}

TEST_F(SettingsRulesTest, ABlankCheckUrlStandsForTheDefault) {
    AppSettings blank;
    blank.pingUrl = "  ";
    EXPECT_EQ(normalizedSettings(blank).pingUrl, AppSettings::defaultPingUrl());
    AppSettings own;
    own.pingUrl = "http://127.0.0.1:9/check";
    // Compares all the settings, so normalizing may not touch a valid address or anything beside
    // it.
    EXPECT_EQ(normalizedSettings(own), own);
}

TEST_F(SettingsRulesTest, OnlyTheInterfaceStartUpAndCheckUrlLeaveTheTunnelAlone) {
    struct Case {
        const char* what;
        std::function<void(AppSettings&)> change;
        // What tunnelSettingsDiffer should return when the defaults are compared with the changed
        // settings.
        bool reconnects;
    };
    // A row must set a value other than the default. Otherwise nothing differs: a row expecting
    // true would fail, and one expecting false would pass without proving anything.
    const std::vector<Case> cases = {
        {"nothing", [](AppSettings&) {}, false},
        {"language", [](AppSettings& s) { s.language = "ru"; }, false},
        {"theme", [](AppSettings& s) { s.theme = "light"; }, false},
        {"autoConnect", [](AppSettings& s) { s.autoConnect = true; }, false},
        {"pingUrl", [](AppSettings& s) { s.pingUrl = "http://127.0.0.1:9/"; }, false},
        {"dns", [](AppSettings& s) { s.dns = "9.9.9.9"; }, true},
        {"mtu", [](AppSettings& s) { s.mtu = 1400; }, true},
        {"ipMode", [](AppSettings& s) { s.ipMode = "ipv4"; }, true},
        {"mux", [](AppSettings& s) { s.mux = true; }, true},
        {"routing", [](AppSettings& s) { s.directDomains = "example.com"; }, true},
        {"apps", [](AppSettings& s) { s.apps = {"firefox"}; }, true},
        {"allowLan", [](AppSettings& s) { s.allowLan = true; }, true},
        {"socksPort", [](AppSettings& s) { s.socksPort = 2000; }, true},
    };
    for (const Case& c : cases) {
        AppSettings changed;
        c.change(changed);
        EXPECT_EQ(tunnelSettingsDiffer(AppSettings{}, changed), c.reconnects) << c.what;
    }
}

TEST_F(SettingsRulesTest, TheOfferedChoicesAreTheAcceptedOnes) {
    for (const char* key : {"language", "theme", "ipMode"}) {
        const auto options = settingOptions(key);
        // Also guards the loop below, which would pass unnoticed on an empty list.
        ASSERT_EQ(options.size(), 3u) << key;
        for (const SettingOption& option : options) {
            AppSettings settings;
            // The value goes in by its key, as text; nullopt means that assign raised no
            // objection. Only then is the rule itself asked.
            ASSERT_EQ(settings.assign(key, std::string(option.value)), std::nullopt) << key;
            EXPECT_TRUE(settingsProblems(settings).empty()) << key << "=" << option.value;
        }
    }
    // A number held to a range has no list of choices to offer.
    EXPECT_TRUE(settingOptions("mtu").empty());
    AppSettings odd;
    // Set on the field directly, without assign, so the refusal comes from settingsProblems. Its
    // message names the same number of choices as the loop above expects: three.
    odd.theme = "sepia";
    EXPECT_EQ(settingsProblems(odd),
              std::vector<std::string>{"theme: choose one of: system, dark, light"});
}

}  // namespace
}  // namespace zelvan
