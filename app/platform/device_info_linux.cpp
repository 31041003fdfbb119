/*
 * Collects the Linux device facts from three places: the os-release file for product and version,
 * uname for the kernel release, and gethostname for the computer name. Gaps in the file get
 * fallback values, while a failing system call throws.
 */
#include "platform/device_info_linux.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <stdexcept>

#include "text/text.h"

namespace zelvan {
namespace {

// KEY=value lines; values may be quoted with " or ' (os-release(5)).
std::map<std::string, std::string> readOsRelease(const std::filesystem::path& path) {
    std::map<std::string, std::string> values;
    // A file that cannot be opened yields no lines and so an empty map, not an error.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string::npos) {
            continue;
        }
        std::string value = text::trim(line.substr(eq + 1));
        // The length check keeps a lone quote from counting as both opening and closing one.
        // "Linux 1" in quotes becomes Linux 1; a value with unequal ends stays as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // When a key is repeated, the last line wins.
        values[text::trim(line.substr(0, eq))] = value;
    }
    return values;
}

}  // namespace

std::string deviceOs() {
    return "linux";
}

DeviceFacts readLinuxDeviceFacts(const std::filesystem::path& osRelease) {
    // Not const, because operator[] adds an empty text for a missing key; missing and empty values
    // are thus treated alike.
    std::map<std::string, std::string> release = readOsRelease(osRelease);
    DeviceFacts facts;
    facts.productName = !release["PRETTY_NAME"].empty() ? release["PRETTY_NAME"]
                        : !release["NAME"].empty()      ? release["NAME"]
                                                        : "Linux";
    facts.displayVersion = release["VERSION_ID"];
    utsname system{};
    if (::uname(&system) != 0) {
        throw std::runtime_error("uname failed");
    }
    facts.build = system.release;
    char host[256] = {};
    // The last byte is held back and stays zero, so host is terminated even if a long name is cut.
    if (::gethostname(host, sizeof host - 1) != 0) {
        throw std::runtime_error("gethostname failed");
    }
    facts.computerName = host;
    return facts;
}

DeviceFacts readDeviceFacts() {
    const std::filesystem::path etc = "/etc/os-release";
    return readLinuxDeviceFacts(std::filesystem::exists(etc) ? etc : "/usr/lib/os-release");
}

}  // namespace zelvan
