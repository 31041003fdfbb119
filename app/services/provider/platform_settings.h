#pragma once
// Where the provider platform is and which key signs its metadata: build-time settings that
// packagers fill in, replaced at run time by ZELVAN_PLATFORM_URLS (comma-separated HTTPS base
// URLs) and ZELVAN_PLATFORM_KEY (the Ed25519 key in standard Base64) for tools and tests. A build
// without them has no platform. ZELVAN_EXTRA_CA_FILE names a PEM file of extra certificate
// authorities trusted for every HTTPS request.

#include <QNetworkProxy>
#include <optional>
#include <string>
#include <vector>

#include "services/provider/provider_platform.h"

namespace zelvan {

struct PlatformSettings {
    std::vector<std::string> baseUrls;
    // The verification key, 32 raw bytes; empty when none was given or it was unreadable.
    std::string verifyKey;

    bool available() const { return !baseUrls.empty() && !verifyKey.empty(); }

    // Reads the two texts: base URLs separated by commas (only https ones are kept, without a
    // trailing slash) and the Base64 key. Problems are written to the debug output.
    static PlatformSettings from(const std::string& urls, const std::string& keyB64);
    // The build's settings, each replaced by its environment variable when that is set.
    static PlatformSettings fromEnvironment();
};

// The platform client's factory for these settings; empty when they name no platform.
PlatformFactory platformFactory(PlatformSettings settings,
                                std::optional<QNetworkProxy> proxy = std::nullopt);

// Adds the certificates of a PEM file to those every HTTPS request trusts. Returns how many were
// added; throws std::runtime_error when the file cannot be read or holds none.
int trustExtraCertificates(const std::string& pemFile);
// The same for the file named by ZELVAN_EXTRA_CA_FILE, when it is set; a failure is written to
// the debug output and trusts nothing more.
void trustExtraCertificatesFromEnvironment();

}  // namespace zelvan
