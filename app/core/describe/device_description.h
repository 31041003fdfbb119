#pragma once
// The device description sent with downloads and registrations and shown on the about screen.

#include <map>
#include <optional>
#include <string>

namespace zelvan {

// What the operating system says about itself.
struct DeviceFacts {
    std::string productName;     // "Windows 10 Pro", "Debian GNU/Linux 12 (bookworm)"
    std::string displayVersion;  // "22H2", "12"
    std::string build;           // "22631" on Windows; the kernel release on Linux
    std::string computerName;
};

using DeviceInfo = std::map<std::string, std::string>;

// Fills "os_version", "model" and "os_name" from the facts. Windows builds from 22000 on are
// Windows 11 even where the registry still says "Windows 10".
void describeDevice(DeviceInfo& info, const DeviceFacts& facts);

}  // namespace zelvan
