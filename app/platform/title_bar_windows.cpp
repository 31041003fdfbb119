#include "platform/title_bar_windows.h"

#include <optional>

#include "platform/windows_api_windows.h"

namespace zelvan::win {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Bound at run time from the system folder only: the program runs elevated, so a dwmapi.dll
// planted beside it must never load. Also keeps the link line free of dwmapi.
DwmSetWindowAttributeFn dwmSetWindowAttribute() {
    static const DwmSetWindowAttributeFn function = [] {
        HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (dwm == nullptr) {
            return DwmSetWindowAttributeFn{nullptr};
        }
        return reinterpret_cast<DwmSetWindowAttributeFn>(
            reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    }();
    return function;
}

// The system's "AppsUseLightTheme": 0 means dark. Absent on systems that never offered the choice.
std::optional<DWORD> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool announcesColourChange(const MSG& msg) {
    if (msg.message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        return true;
    }
    // Switching between light and dark app mode is broadcast as this setting change.
    if (msg.message == WM_SETTINGCHANGE && msg.lParam != 0) {
        const auto* area = reinterpret_cast<const wchar_t*>(msg.lParam);
        return lstrcmpiW(area, L"ImmersiveColorSet") == 0;
    }
    return false;
}

}  // namespace

void applySystemTitleBarTheme(HWND__* window) {
    if (window == nullptr) {
        return;
    }
    const std::optional<DWORD> light = appsUseLightTheme();
    const DwmSetWindowAttributeFn setAttribute = dwmSetWindowAttribute();
    if (!light || setAttribute == nullptr) {
        return;
    }
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    // Fails on Windows 10 builds before 20H1, which keep their light title bar.
    setAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof dark);
}

void followSystemTitleBarTheme(HWND__* window, const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    if (msg != nullptr && window != nullptr && msg->hwnd == window && announcesColourChange(*msg)) {
        applySystemTitleBarTheme(window);
    }
}

}  // namespace zelvan::win
