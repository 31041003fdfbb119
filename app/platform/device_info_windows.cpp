// Windows: the product name, display version and build number from the registry, and the
// computer name.
#include <windows.h>

#include <stdexcept>

#include "platform/device_info.h"

namespace zelvan {
namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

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

std::string registryText(const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
        throw std::runtime_error("registry value missing");
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, RRF_RT_REG_SZ, nullptr, value.data(),
                     &bytes) != ERROR_SUCCESS) {
        throw std::runtime_error("registry value unreadable");
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return narrow(value);
}

}  // namespace

std::string deviceOs() {
    return "windows";
}

DeviceFacts readDeviceFacts() {
    DeviceFacts facts;
    facts.productName = registryText(L"ProductName");
    facts.displayVersion = registryText(L"DisplayVersion");
    facts.build = registryText(L"CurrentBuildNumber");
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) {
        throw std::runtime_error("computer name unavailable");
    }
    facts.computerName = narrow(std::wstring(name, length));
    return facts;
}

}  // namespace zelvan
