/*
 * Pins how AppSettings is stored, read back and turned into values for use. Text goes through
 * decode, which falls back to defaults either for one field or for the whole object, depending on
 * the damage; toJson and encode write the fields in a fixed order. dnsList, mtuSafe and
 * domainRules derive cleaned values from what the user typed, and assign changes one field from
 * text. The tests share no state, as each builds its own settings.
 */
#include "models/app_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelvan {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The comparison is on the full text, so a renamed key, a changed default or a moved field fails
// here. The check URL is spliced in from defaultPingUrl to keep one source for it.
TEST(AppSettings, DefaultsAreWrittenInFieldOrder) {
    const std::string expected =
        R"({"language":"system","theme":"dark","blockAds":false,"directTm":false,)"
        R"("directDomains":"","proxyDomains":"","appsMode":"off","apps":[],"fragment":false,)"
        R"("fragmentPackets":"tlshello","fragmentLength":"100-200","fragmentInterval":"10-20",)"
        R"("mux":false,"muxConcurrency":8,"ipMode":"auto","dns":"1.1.1.1, 8.8.8.8","mtu":1500,)"
        R"("localProxy":false,"socksPort":10808,"httpPort":10809,"allowLan":false,)"
        R"("autoConnect":false,"pingUrl":")" +
        AppSettings::defaultPingUrl() + R"(","lockdown":false})";
    EXPECT_EQ(AppSettings().encode(), expected);
}

// Absent or empty text means nothing was stored yet and is no error. In the last row the wrong
// type of "apps" discards everything: the valid mtu of 1400 is lost too, and the result equals the
// defaults.
TEST(AppSettings, DamagedTextGivesDefaultsAndSaysWhy) {
    struct Case {
        std::optional<std::string> text;
        bool damaged;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {"[]", true},
        {"not json", true},
        {R"({"apps":"x","mtu":1400})", true},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AppSettings::decode(c.text, &error), AppSettings())
            << c.text.value_or("(absent)");
        EXPECT_EQ(!error.empty(), c.damaged) << c.text.value_or("(absent)");
    }
}

// A scalar of the wrong type falls back to its own default and does not spoil the rest. 1400.0 is
// not taken as an integer, so mtu stays 1500. Numbers inside "apps" become text instead.
TEST(AppSettings, TakesOnlyValuesOfTheFieldsType) {
    struct Case {
        const char* json;
        std::function<bool(const AppSettings&)> check;
    };
    const Case cases[] = {
        {R"({"mtu":"1400"})", [](const AppSettings& s) { return s.mtu == 1500; }},
        {R"({"mtu":1400})", [](const AppSettings& s) { return s.mtu == 1400; }},
        {R"({"mtu":1400.0})", [](const AppSettings& s) { return s.mtu == 1500; }},
        {R"({"language":null})", [](const AppSettings& s) { return s.language == "system"; }},
        {R"({"mux":"true"})", [](const AppSettings& s) { return !s.mux; }},
        {R"({"mux":true,"theme":"light"})",
         [](const AppSettings& s) { return s.mux && s.theme == "light"; }},
        {R"({"apps":[1,"a"]})",
         [](const AppSettings& s) {
             return s.apps == std::vector<std::string>{"1", "a"};
         }},
        {R"({"apps":null})", [](const AppSettings& s) { return s.apps.empty(); }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.check(AppSettings::decode(std::string(c.json)))) << c.json;
    }
}

TEST(AppSettings, PlainHttpDefaultCheckUrlMovesToHttps) {
    std::string plain = AppSettings::defaultPingUrl();
    // Replaces the five characters of "https" with "http"; the next line stops the test if the
    // default did not start that way.
    plain.replace(0, 5, "http");
    ASSERT_TRUE(plain.starts_with("http://"));
    EXPECT_EQ(AppSettings::decode(R"({"pingUrl":")" + plain + R"("})").pingUrl,
              AppSettings::defaultPingUrl());
    // Another plain http address is left alone: only the default one is moved.
    EXPECT_EQ(AppSettings::decode(R"({"pingUrl":"http://127.0.0.1:9/x"})").pingUrl,
              "http://127.0.0.1:9/x");
}

TEST(AppSettings, RoundTripKeepsEveryFieldAndOrder) {
    AppSettings changed;
    changed.language = "en";
    changed.apps = {"a", "b"};
    changed.muxConcurrency = 16;
    changed.allowLan = true;
    changed.pingUrl = "https://127.0.0.1/generate_204";
    const Json written = changed.toJson();
    EXPECT_EQ(AppSettings::fromJson(written), changed);
    // Comparing the written text also catches a change in key order.
    EXPECT_EQ(json::compact(AppSettings::fromJson(written).toJson()), json::compact(written));
}

TEST(AppSettings, DnsListKeepsPublicAddressesOnly) {
    struct Case {
        const char* dns;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"8.8.8.8;10.0.0.1, 1.1.1.1", {"8.8.8.8", "1.1.1.1"}},
        {"192.168.1.1", {"1.1.1.1", "8.8.8.8"}},
        {"", {"1.1.1.1", "8.8.8.8"}},
        {"256.1.1.1 100.64.0.1 172.20.0.1 224.0.0.1 dns.google 9.9.9.9", {"9.9.9.9"}},
        {"9.9.9.9,9.9.9.9", {"9.9.9.9", "9.9.9.9"}},
        {"169.254.1.1 127.0.0.1 0.1.2.3 1.2.3 1.2.3.4.5 1234.1.1.1", {"1.1.1.1", "8.8.8.8"}},
        {"172.15.0.1\n172.32.0.1\t100.63.255.255 100.128.0.1",
         {"172.15.0.1", "172.32.0.1", "100.63.255.255", "100.128.0.1"}},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.dns = c.dns;
        EXPECT_THAT(settings.dnsList(), ElementsAreArray(c.expected)) << c.dns;
    }
}

TEST(AppSettings, MtuSafeIsBounded) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{1000, 1280}, {1280, 1280}, {1400, 1400},
                                                           {9000, 9000}, {9001, 9000}, {-5, 1280}};
    for (auto [mtu, safe] : cases) {
        AppSettings settings;
        settings.mtu = mtu;
        EXPECT_EQ(settings.mtuSafe(), safe) << mtu;
    }
}

TEST(AppSettings, DomainRulesFromUserLists) {
    EXPECT_THAT(AppSettings::domainRules("https://Example.com/path/x?q=1"),
                ElementsAre("domain:Example.com"));
    EXPECT_THAT(AppSettings::domainRules("*.ya.ru\n\n  keyword:ads ;; geosite:category-ru"),
                ElementsAre("domain:ya.ru", "keyword:ads", "geosite:category-ru"));
    EXPECT_THAT(AppSettings::domainRules("geoip:ru HTTP://a.b Domain:x full:y"),
                ElementsAre("domain:geoip:ru", "domain:HTTP:", "domain:Domain:x", "full:y"));
    EXPECT_THAT(AppSettings::domainRules(" , ; \n"), ElementsAre());
}

// An empty result means success; otherwise assign returns a value and changes nothing.
TEST(AppSettings, AssignParsesByFieldType) {
    AppSettings settings;
    EXPECT_EQ(settings.assign("mtu", "1400"), std::nullopt);
    EXPECT_EQ(settings.assign("mux", "true"), std::nullopt);
    EXPECT_EQ(settings.assign("dns", "9.9.9.9"), std::nullopt);
    EXPECT_EQ(settings.assign("apps", R"(["a",2])"), std::nullopt);
    EXPECT_EQ(settings.mtu, 1400);
    EXPECT_TRUE(settings.mux);
    EXPECT_EQ(settings.dns, "9.9.9.9");
    EXPECT_THAT(settings.apps, ElementsAre("a", "2"));

    // Taken after the successful calls, so the last check proves that a refused value, such as the
    // overflowing mtu, leaves even the field it was meant for untouched.
    const AppSettings before = settings;
    for (auto [key, value] : {std::pair{"mtu", "big"},
                              {"mux", "yes"},
                              {"apps", "a"},
                              {"nosuch", "1"},
                              {"mtu", "99999999999999999999"}}) {
        EXPECT_NE(settings.assign(key, value), std::nullopt) << key << "=" << value;
    }
    EXPECT_EQ(settings, before);
}

}  // namespace
}  // namespace zelvan
