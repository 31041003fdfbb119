/*
 * Checks the list of third-party licences: which entries lead it, how each text is laid out, and
 * which packages are listed per platform. licenseEntriesFor takes true for the Windows list and
 * false for the Linux one, while licenseEntries gives the list of the running build.
 */
#include "core/license_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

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
    // Stops the test when the list is too short, as the loop below indexes it by the positions of
    // the expected entries.
    ASSERT_GE(entries.size(), std::size(expected));
    for (std::size_t at = 0; at < std::size(expected); ++at) {
        EXPECT_EQ(entries[at].package, expected[at].package) << at;
        EXPECT_EQ(entries[at].text, expected[at].text) << at;
    }
}

TEST(LicenseEntriesTest, EveryEntryIsOneLicenceLineAndOneAddressLine) {
    std::set<std::string> packages;
    std::set<std::string> keys;
    // The Windows list is used because it adds entries to the common ones, so a key or package
    // repeated between the two groups shows up as well.
    for (const LicenseEntry& entry : licenseEntriesFor(true)) {
        EXPECT_TRUE(keys.insert(entry.noticeKey).second) << "key used twice: " << entry.noticeKey;
        EXPECT_TRUE(packages.insert(entry.package).second) << "listed twice: " << entry.package;
        const auto lineBreak = entry.text.find('\n');
        // For "MIT License" the line break is at 11, so the address is compared from 12 on.
        // Without a line break, npos + 1 would wrap to 0 and the checks below would look at the
        // wrong place.
        ASSERT_NE(lineBreak, std::string::npos) << entry.package;
        EXPECT_GT(lineBreak, 0U) << entry.package;
        EXPECT_EQ(entry.text.find('\n', lineBreak + 1), std::string::npos) << entry.package;
        EXPECT_EQ(entry.text.compare(lineBreak + 1, 8, "https://"), 0) << entry.package;
    }
}

std::vector<std::string> packagesOf(const std::vector<LicenseEntry>& entries) {
    std::vector<std::string> packages;
    for (const LicenseEntry& entry : entries) {
        packages.push_back(entry.package);
    }
    return packages;
}

// Debian's Qt links these from the system; the Windows package carries them beside Qt (vcpkg
// builds them for Qt's features), and C++/WinRT is compiled into the program.
TEST(LicenseEntriesTest, TheWindowsPackageAddsWhatLinuxTakesFromTheSystem) {
    const std::vector<std::string> linuxPackages = packagesOf(licenseEntriesFor(false));
    const std::vector<std::string> windowsPackages = packagesOf(licenseEntriesFor(true));
    const auto lists = [](const std::vector<std::string>& packages, const char* package) {
        return std::find(packages.begin(), packages.end(), package) != packages.end();
    };
    // Each name is looked up in both lists, since finding it in the Windows list alone would not
    // show that Linux leaves it out.
    for (const char* package : {"C++/WinRT", "OpenSSL", "PCRE2", "double-conversion", "zlib",
                                "libpng", "FreeType", "bzip2", "Brotli"}) {
        EXPECT_TRUE(lists(windowsPackages, package)) << package;
        EXPECT_FALSE(lists(linuxPackages, package)) << package;
    }
    for (const char* package : {"Xray-core", "Qt 6", "libsodium", "ZXing-C++"}) {
        EXPECT_TRUE(lists(windowsPackages, package)) << package;
        EXPECT_TRUE(lists(linuxPackages, package)) << package;
    }
    // This build lists what its own package ships.
    const std::vector<std::string> built = packagesOf(licenseEntries());
    // The test does not ask which platform it was built for, so either full list is accepted, but
    // not a mix.
    EXPECT_TRUE(built == linuxPackages || built == windowsPackages);
}

}  // namespace
}  // namespace zelvan
