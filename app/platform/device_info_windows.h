#pragma once
// Windows only: the version facts as read from a registry key, so tests can point the reader at
// a key of their own. Plain Windows API, no Qt.

#include <string>

#include "core/describe/device_description.h"

struct HKEY__;  // HKEY without <windows.h> in the including file

namespace zelvan::win {

// ProductName and CurrentBuildNumber from `root\subKey`, and the version as DisplayVersion,
// else ReleaseId (Windows 10 before 20H2), else empty. Throws std::runtime_error naming the
// value that is missing.
DeviceFacts readVersionFacts(HKEY__* root, const std::wstring& subKey);

}  // namespace zelvan::win
