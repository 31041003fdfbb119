// Windows: the product name, display version and build number from the registry, and the
// computer name.
#include "platform/device_info_windows.h"

#include <optional>
#include <stdexcept>

#include "platform/device_info.h"
#include "platform/windows_api_windows.h"

namespace zelvan {
namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Converts to UTF-8 in two calls, the first only measuring. Empty text returns early because the
// API treats a length of 0 as an error. With an explicit length no terminator is counted, so out
// has exactly the converted size.
std::string narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Absent when the value is missing or not text.
std::optional<std::string> registryText(HKEY root, const std::wstring& subKey,
                                        const wchar_t* name) {
    DWORD bytes = 0;
    // Asks for the size only. The type filter makes a value that is not REG_SZ fail here, which
    // reads as absent.
    if (RegGetValueW(root, subKey.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The size is in bytes and includes the terminator: 10 bytes for "22H2" make five characters,
    // and the resize below cuts them to four.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    // Fails if the value grew since it was measured; that too reads as absent.
    if (RegGetValueW(root, subKey.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return narrow(value);
}

std::string requiredText(HKEY root, const std::wstring& subKey, const wchar_t* name) {
    std::optional<std::string> text = registryText(root, subKey, name);
    if (!text) {
        throw std::runtime_error("registry value " + narrow(name) + " is missing");
    }
    return *text;
}

}  // namespace

// Product name and build number must exist, or requiredText throws. The display version may be
// missing: ReleaseId stands in for it, and with neither it is empty.
DeviceFacts win::readVersionFacts(HKEY root, const std::wstring& subKey) {
    DeviceFacts facts;
    facts.productName = requiredText(root, subKey, L"ProductName");
    std::optional<std::string> version = registryText(root, subKey, L"DisplayVersion");
    if (!version) {
        version = registryText(root, subKey, L"ReleaseId");
    }
    facts.displayVersion = version.value_or("");
    facts.build = requiredText(root, subKey, L"CurrentBuildNumber");
    return facts;
}

std::string deviceOs() {
    return "windows";
}

DeviceFacts readDeviceFacts() {
    DeviceFacts facts = win::readVersionFacts(HKEY_LOCAL_MACHINE, kVersionKey);
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer size with room for the terminator and comes back as the name's length
    // without it, so the text built from it below has no trailing zero.
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) {
        throw std::runtime_error("computer name unavailable");
    }
    facts.computerName = narrow(std::wstring(name, length));
    return facts;
}

}  // namespace zelvan
