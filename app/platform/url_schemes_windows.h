#pragma once
// Windows only: the zelvan:// and happ:// links open this program. Without an installer, the
// program registers them itself for the current user. Plain Windows API, no Qt.

#include <string>

struct HKEY__;  // HKEY without <windows.h> in the including file

namespace zelvan::win {

// The link schemes the program answers to.
inline constexpr const wchar_t* kUrlSchemes[] = {L"zelvan", L"happ"};

// Points each scheme under `root\classesKey` (HKEY_CURRENT_USER and Software\Classes for the
// real thing) at `program`, but only where the scheme is missing or its command names a program
// that no longer exists: another program the user chose for the links keeps them. False when a
// registry write failed.
bool registerUrlSchemes(const std::wstring& program, HKEY__* root, const std::wstring& classesKey);

// registerUrlSchemes for the current user (HKEY_CURRENT_USER\Software\Classes).
bool registerUrlSchemesForCurrentUser(const std::wstring& program);

// The program a scheme's open command starts, or empty when the scheme has no such command.
std::wstring urlSchemeProgram(HKEY__* root, const std::wstring& classesKey,
                              const std::wstring& scheme);

}  // namespace zelvan::win
