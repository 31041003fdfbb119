/*
 * Holds the table of licence entries and hands out the part that applies to a platform. One master
 * list is built on first use; licenseEntriesFor() copies the matching rows out of it, and
 * licenseEntries() keeps the copy for this build. Both results keep the order of the table, so
 * moving a row moves it on the page as well.
 */
#include "core/license_entries.h"

#include "build_config.h"

namespace zelvan {
namespace {

// The SPDX ids and notice keys name the texts that app/ui/license_texts.cmake builds in.
const std::vector<LicenseEntry>& allEntries() {
    static const std::vector<LicenseEntry> entries = {
        {"Xray-core", "Mozilla Public License 2.0\nhttps://github.com/XTLS/Xray-core", "MPL-2.0",
         "xray-core"},
        {"Share-link converter", "MIT License\nhttps://github.com/zelvan-vpn/zelvan", "MIT",
         "share-link-converter"},
        {"Wintun", "Prebuilt Binaries License (WireGuard LLC)\nhttps://www.wintun.net/",
         "LicenseRef-Wintun-Prebuilt-Binaries", "wintun"},
        {"Qt 6", "GNU Lesser General Public License v3.0\nhttps://code.qt.io/", "LGPL-3.0-only",
         "qt6"},
        {"QCoro", "MIT License\nhttps://github.com/qcoro/qcoro", "MIT", "qcoro"},
        {"JSON for Modern C++ (nlohmann/json)", "MIT License\nhttps://github.com/nlohmann/json",
         "MIT", "nlohmann-json"},
        {"libsodium", "ISC License\nhttps://github.com/jedisct1/libsodium", "ISC", "libsodium"},
        {"ZXing-C++", "Apache License 2.0\nhttps://github.com/zxing-cpp/zxing-cpp", "Apache-2.0",
         "zxing-cpp"},
        {"yaml-cpp", "MIT License\nhttps://github.com/jbeder/yaml-cpp", "MIT", "yaml-cpp"},
        {"Material Design icons font",
         "Apache License 2.0\nhttps://github.com/jossef/material-design-icons-iconfont",
         "Apache-2.0", "material-icons"},
        // Compiled into the program from its headers, for the notifications.
        {"C++/WinRT", "MIT License\nhttps://github.com/microsoft/cppwinrt", "MIT", "cppwinrt",
         true},
        // The libraries Qt is built with on Windows, shipped beside it as DLLs.
        {"OpenSSL", "Apache License 2.0\nhttps://github.com/openssl/openssl", "Apache-2.0",
         "openssl", true},
        {"PCRE2",
         "BSD 3-Clause License with the PCRE2 exception\nhttps://github.com/PCRE2Project/pcre2",
         "BSD-3-Clause WITH PCRE2-exception", "pcre2", true},
        {"double-conversion", "BSD 3-Clause License\nhttps://github.com/google/double-conversion",
         "BSD-3-Clause", "double-conversion", true},
        {"zlib", "zlib License\nhttps://zlib.net/", "Zlib", "zlib", true},
        {"libpng", "PNG Reference Library License version 2\nhttps://github.com/pnggroup/libpng",
         "libpng-2.0", "libpng", true},
        // FreeType offers two licences; the program takes it under its own.
        {"FreeType", "FreeType License\nhttps://freetype.org/", "FTL", "freetype", true},
        {"bzip2", "bzip2 and libbzip2 License\nhttps://sourceware.org/bzip2/", "bzip2-1.0.6",
         "bzip2", true},
        {"Brotli", "MIT License\nhttps://github.com/google/brotli", "MIT", "brotli", true},
    };
    return entries;
}

}  // namespace

// The platform is a parameter and not read from the build, so either list can be made in any
// build. With true all 19 rows come back, with false the 10 that are not marked windowsOnly.
std::vector<LicenseEntry> licenseEntriesFor(bool windows) {
    std::vector<LicenseEntry> entries;
    for (const LicenseEntry& entry : allEntries()) {
        if (windows || !entry.windowsOnly) {
            entries.push_back(entry);
        }
    }
    return entries;
}

const std::vector<LicenseEntry>& licenseEntries() {
    // Filtered once, on the first call; later calls return the same vector, so the reference and
    // the entries in it stay valid while the program runs.
    static const std::vector<LicenseEntry> entries = licenseEntriesFor(ZELVAN_WINDOWS_PACKAGE);
    return entries;
}

}  // namespace zelvan
