/*
 * Turns settings, version strings and interface addresses into short display lines. Nothing is
 * kept between calls except two compiled patterns. The wording is chosen by tr when a line is
 * built, so a line already built keeps its language. The list lanAddresses returns has the form
 * lanAccessSubtitle takes, and only its first entry is shown there.
 */
#include "core/describe/settings_summary.h"

#include <regex>

#include "core/lang.h"
#include "text/text.h"

namespace zelvan {

std::string routingSummary(const AppSettings& settings) {
    std::vector<std::string> parts;
    if (settings.directTm) {
        parts.push_back(tr(".tm напрямую", ".tm direct"));
    }
    if (settings.blockAds) {
        parts.push_back(tr("без рекламы", "no ads"));
    }
    // Trimmed first, so a field holding nothing but whitespace counts as unset.
    if (!text::trim(settings.directDomains).empty()) {
        parts.push_back(tr("свои сайты напрямую", "custom direct"));
    }
    if (!text::trim(settings.proxyDomains).empty()) {
        parts.push_back(tr("свои сайты через VPN", "custom via VPN"));
    }
    if (parts.empty()) {
        return tr("Весь трафик через VPN", "All traffic through VPN");
    }
    // parts is not empty here, so front() is valid; starting from it puts commas only between
    // items.
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        joined += ", " + parts[i];
    }
    return joined;
}

std::string lanAccessSubtitle(const AppSettings& settings,
                              const std::vector<std::string>& lanAddresses) {
    if (!settings.allowLan || lanAddresses.empty()) {
        return tr("Раздать VPN телефону или ТВ через Wi-Fi",
                  "Share VPN with a phone or TV over Wi-Fi");
    }
    return tr("Другие устройства: ", "Other devices: ") + lanAddresses.front() + ":" +
           std::to_string(settings.socksPort) + " (SOCKS5), :" + std::to_string(settings.httpPort) +
           " (HTTP)";
}

std::string aboutSubtitle(std::string_view appVersion, std::string_view coreVersion) {
    std::string line = "Zelvan " + std::string(appVersion);
    if (!coreVersion.empty()) {
        // Without " (" find returns npos, and substr then keeps the whole string.
        line += " · " + std::string(coreVersion.substr(0, coreVersion.find(" (")));
    }
    return line;
}

std::string coreVersionNumber(std::string_view coreVersion) {
    static const std::regex number(R"((\d+\.\d+\.\d+))");
    std::match_results<std::string_view::const_iterator> match;
    // A search, not a full match, so "core 1.2.3 (x)" gives "1.2.3".
    if (std::regex_search(coreVersion.begin(), coreVersion.end(), match, number)) {
        return match.str(1);
    }
    return std::string(coreVersion);
}

namespace {

bool isLanAddress(std::string_view address) {
    static const std::regex middle(R"(^172\.(1[6-9]|2\d|3[01])\.)");
    return address.starts_with("192.168.") || address.starts_with("10.") ||
           std::regex_search(address.begin(), address.end(), middle);
}

}  // namespace

std::vector<std::string> lanAddresses(const std::vector<NetworkInterfaceAddresses>& interfaces) {
    std::vector<std::string> found;
    for (const NetworkInterfaceAddresses& network : interfaces) {
        // The tunnel's own adapter leads back into the tunnel, not to this machine.
        if (text::toLower(network.name).find("zelvan") != std::string::npos) {
            continue;
        }
        for (const std::string& address : network.ipv4) {
            if (isLanAddress(address)) {
                found.push_back(address);
            }
        }
    }
    return found;
}

}  // namespace zelvan
