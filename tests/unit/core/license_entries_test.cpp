#include "core/license_entries.h"

#include <gtest/gtest.h>

#include <set>

namespace zelvan {
namespace {

TEST(LicenseEntriesTest, CoreConverterAndDriverComeFirstWithTheirTexts) {
    const struct {
        const char* package;
        const char* text;
    } expected[] = {
        {"Xray-core", "Mozilla Public License 2.0\nhttps://github.com/XTLS/Xray-core"},
        {"Share-link converter", "MIT License\nhttps://github.com/zelvan-vpn/zelvan"},
        {"Wintun", "Prebuilt Binaries License (WireGuard LLC)\nhttps://www.wintun.net/"},
    };
    const auto& entries = licenseEntries();
    ASSERT_GE(entries.size(), std::size(expected));
    for (std::size_t at = 0; at < std::size(expected); ++at) {
        EXPECT_EQ(entries[at].package, expected[at].package) << at;
        EXPECT_EQ(entries[at].text, expected[at].text) << at;
    }
}

TEST(LicenseEntriesTest, EveryEntryIsOneLicenceLineAndOneAddressLine) {
    std::set<std::string> packages;
    for (const LicenseEntry& entry : licenseEntries()) {
        EXPECT_TRUE(packages.insert(entry.package).second) << "listed twice: " << entry.package;
        const auto lineBreak = entry.text.find('\n');
        ASSERT_NE(lineBreak, std::string::npos) << entry.package;
        EXPECT_GT(lineBreak, 0U) << entry.package;
        EXPECT_EQ(entry.text.find('\n', lineBreak + 1), std::string::npos) << entry.package;
        EXPECT_EQ(entry.text.compare(lineBreak + 1, 8, "https://"), 0) << entry.package;
    }
}

}  // namespace
}  // namespace zelvan
