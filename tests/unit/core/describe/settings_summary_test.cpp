/*
 * Checks the short lines that summarise settings: routing, LAN access, the application and core
 * versions, and the LAN addresses offered to other devices. Each function gets plain values and
 * returns text or a list, so only the language has to be set up and put back.
 */
#include "core/describe/settings_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang.h"

namespace zelvan {
namespace {

class SettingsSummaryTest : public ::testing::Test {
protected:
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }
};

TEST_F(SettingsSummaryTest, RoutingSummaryNamesWhatApplies) {
    AppSettings settings;
    EXPECT_EQ(routingSummary(settings), "All traffic through VPN");
    settings.directDomains = " \n\t ";  // blank lists route nothing
    settings.proxyDomains = "\n";
    EXPECT_EQ(routingSummary(settings), "All traffic through VPN");
    settings.blockAds = true;
    settings.proxyDomains = "example.com";
    EXPECT_EQ(routingSummary(settings), "no ads, custom via VPN");
    settings.directTm = true;
    settings.directDomains = "site.tm";
    // The parts have a fixed order, whatever order the settings were made in: blockAds was set
    // before directTm but is named after it.
    EXPECT_EQ(routingSummary(settings), ".tm direct, no ads, custom direct, custom via VPN");
    Lang::setCurrent("ru");
    EXPECT_EQ(routingSummary(settings),
              ".tm напрямую, без рекламы, свои сайты напрямую, свои сайты через VPN");
}

TEST_F(SettingsSummaryTest, LanSubtitleNeedsAccessAndAnAddress) {
    AppSettings settings;
    settings.socksPort = 1080;
    settings.httpPort = 8080;
    const std::string hint = "Share VPN with a phone or TV over Wi-Fi";
    // An address alone is not enough while allowLan is off.
    EXPECT_EQ(lanAccessSubtitle(settings, {"192.168.1.5"}), hint);
    settings.allowLan = true;
    EXPECT_EQ(lanAccessSubtitle(settings, {}), hint);
    // Only the first address is shown, and the HTTP port is given without repeating it.
    EXPECT_EQ(lanAccessSubtitle(settings, {"192.168.1.5", "10.0.0.2"}),
              "Other devices: 192.168.1.5:1080 (SOCKS5), :8080 (HTTP)");
}

TEST_F(SettingsSummaryTest, VersionsAsTheScreensShowThem) {
    const std::string line =
        "Xray 25.3.6 (Xray, Penetrates Everything.) Custom (go1.24 linux/amd64)";
    EXPECT_EQ(aboutSubtitle("0.1.0", ""), "Zelvan 0.1.0");
    EXPECT_EQ(aboutSubtitle("0.1.0", line), "Zelvan 0.1.0 · Xray 25.3.6");
    EXPECT_EQ(aboutSubtitle("0.1.0", "core-dev"), "Zelvan 0.1.0 · core-dev");
    EXPECT_EQ(coreVersionNumber(line), "25.3.6");
    EXPECT_EQ(coreVersionNumber("V2Ray 4.34.0 (V2Fly, a community-driven edition of V2Ray.)"),
              "4.34.0");
    // This line does not have the shape of the two above, so it is returned whole instead of
    // guessing a number.
    EXPECT_EQ(coreVersionNumber("core 25.3 nightly"), "core 25.3 nightly");
    EXPECT_EQ(coreVersionNumber(""), "");
}

TEST_F(SettingsSummaryTest, LanAddressesArePrivateAndNotOurTunnel) {
    const std::vector<NetworkInterfaceAddresses> interfaces{
        {"eth0", {"203.0.113.7", "192.168.0.10"}},
        {"ZelvanTun", {"10.10.0.2"}},
        {"wlan0", {"172.15.0.1", "172.16.0.1", "172.31.255.1", "172.32.0.1", "10.1.2.3"}},
        {"docker0", {"100.64.0.1", "192.169.0.1"}},
    };
    EXPECT_EQ(lanAddresses(interfaces),
              (std::vector<std::string>{"192.168.0.10", "172.16.0.1", "172.31.255.1", "10.1.2.3"}));
    EXPECT_TRUE(lanAddresses({}).empty());
}

}  // namespace
}  // namespace zelvan
