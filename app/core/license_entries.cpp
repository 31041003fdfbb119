#include "core/license_entries.h"

namespace zelvan {

const std::vector<LicenseEntry>& licenseEntries() {
    static const std::vector<LicenseEntry> entries = {
        {"Xray-core", "Mozilla Public License 2.0\nhttps://github.com/XTLS/Xray-core"},
        {"Share-link converter", "MIT License\nhttps://github.com/zelvan-vpn/zelvan"},
        {"Wintun", "Prebuilt Binaries License (WireGuard LLC)\nhttps://www.wintun.net/"},
        {"Qt 6", "GNU Lesser General Public License v3.0\nhttps://code.qt.io/"},
        {"QCoro", "MIT License\nhttps://github.com/qcoro/qcoro"},
        {"JSON for Modern C++ (nlohmann/json)", "MIT License\nhttps://github.com/nlohmann/json"},
        {"libsodium", "ISC License\nhttps://github.com/jedisct1/libsodium"},
        {"ZXing-C++", "Apache License 2.0\nhttps://github.com/zxing-cpp/zxing-cpp"},
    };
    return entries;
}

}  // namespace zelvan
