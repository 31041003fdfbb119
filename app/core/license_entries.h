#pragma once
// The licence texts shown on the licences page: the proxy core, the share-link converter and the
// TUN driver that the program carries or starts, then the libraries and assets it is built with.

#include <string>
#include <vector>

namespace zelvan {

struct LicenseEntry {
    std::string package;
    // The licence's name, a line break, and where the source or the licence can be found.
    std::string text;
    // The licence's SPDX identifier ("LicenseRef-…" for one SPDX does not list); entries under
    // the same licence share its one full text, unless the build has the library's own
    // copyright file (a vcpkg build).
    std::string spdx;
    // Names the entry's own copyright lines, or, in a vcpkg build, its library's copyright file.
    std::string noticeKey;
    // Shipped only in the Windows package: a library that Linux takes from the system.
    bool windowsOnly = false;
};

// What the package for Windows, or for Linux, ships, in display order; the first three are the
// core, the converter and the driver.
std::vector<LicenseEntry> licenseEntriesFor(bool windows);

// This build's entries.
const std::vector<LicenseEntry>& licenseEntries();

}  // namespace zelvan
