/*
 * Writes the registry keys that tie link schemes to a program, and reads back which program a
 * scheme's open command starts. Registration reads first and writes only where that program is
 * missing, so a repeated call leaves a working entry alone.
 */
#include "platform/url_schemes_windows.h"

#include "platform/windows_api_windows.h"

namespace zelvan::win {
namespace {

std::wstring commandKey(const std::wstring& classesKey, const std::wstring& scheme) {
    return classesKey + L"\\" + scheme + L"\\shell\\open\\command";
}

std::wstring defaultValue(HKEY root, const std::wstring& key) {
    // The first call only asks for the size in bytes, the second fills the buffer. A value that
    // grew in between fails the second call and reads as empty, like a missing one.
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    // The reported size counts the terminating zero, which must not stay in the string.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

// A null `name` writes the key's default value.
bool setText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The size is in bytes with the terminating zero, so empty text is stored as 2 bytes.
    const LSTATUS status =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring urlSchemeProgram(HKEY root, const std::wstring& classesKey,
                              const std::wstring& scheme) {
    const std::wstring command = defaultValue(root, commandKey(classesKey, scheme));
    // "C:\My Apps\a.exe" "%1" gives C:\My Apps\a.exe; a missing closing quote takes the rest.
    if (command.starts_with(L'"')) {
        const auto end = command.find(L'"', 1);
        return end == std::wstring::npos ? command.substr(1) : command.substr(1, end - 1);
    }
    return command.substr(0, command.find(L' '));
}

bool registerUrlSchemes(const std::wstring& program, HKEY root, const std::wstring& classesKey) {
    bool ok = true;
    for (const wchar_t* scheme : kUrlSchemes) {
        const std::wstring current = urlSchemeProgram(root, classesKey, scheme);
        if (!current.empty() && isFile(current)) {
            continue;
        }
        const std::wstring schemeKey = classesKey + L"\\" + scheme;
        // Each write stands left of `&&`, so it runs even after an earlier one failed.
        ok = setText(root, schemeKey, nullptr, L"URL:" + std::wstring(scheme)) && ok;
        ok = setText(root, schemeKey, L"URL Protocol", L"") && ok;
        ok = setText(root, schemeKey + L"\\DefaultIcon", nullptr, L"\"" + program + L"\",0") && ok;
        ok = setText(root, commandKey(classesKey, scheme), nullptr,
                     L"\"" + program + L"\" \"%1\"") &&
             ok;
    }
    return ok;
}

bool registerUrlSchemesForCurrentUser(const std::wstring& program) {
    return registerUrlSchemes(program, HKEY_CURRENT_USER, L"Software\\Classes");
}

}  // namespace zelvan::win
