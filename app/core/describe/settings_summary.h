#pragma once
// The settings screens' derived lines: what the routing amounts to, where other devices reach
// the local proxy, the application and core versions, and which of this machine's addresses
// other devices on the local network can use.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_settings.h"

namespace zelvan {

// ".tm direct, no ads, custom direct, custom via VPN" (the parts that apply), or
// "All traffic through VPN".
std::string routingSummary(const AppSettings& settings);

// With LAN access on and a LAN address known, how other devices reach both proxies through
// the first one; otherwise the hint that LAN access shares the VPN.
std::string lanAccessSubtitle(const AppSettings& settings,
                              const std::vector<std::string>& lanAddresses);

// "Zelvan 0.1.0", then " · " and the core's version line up to its first " (" when there is one.
std::string aboutSubtitle(std::string_view appVersion, std::string_view coreVersion);

// The first "1.2.3" in the core's version line, or the whole line when it has none.
std::string coreVersionNumber(std::string_view coreVersion);

// One network interface as the system lists it.
struct NetworkInterfaceAddresses {
    std::string name;
    std::vector<std::string> ipv4;  // dotted quads, in the system's order
};

// The private IPv4 addresses (10/8, 172.16/12, 192.168/16) of every interface except the
// program's own tunnel adapter, in interface order.
std::vector<std::string> lanAddresses(const std::vector<NetworkInterfaceAddresses>& interfaces);

}  // namespace zelvan
