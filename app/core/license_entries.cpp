#include "core/license_entries.h"

namespace zelvan {

// The SPDX ids and notice keys name the texts that app/ui/license_texts.cmake builds in.
const std::vector<LicenseEntry>& licenseEntries() {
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
        {"Material Design icons font",
         "Apache License 2.0\nhttps://github.com/jossef/material-design-icons-iconfont",
         "Apache-2.0", "material-icons"},
    };
    return entries;
}

}  // namespace zelvan
