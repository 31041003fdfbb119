#pragma once
// Windows only: the full path of a program in the system folder. The program runs elevated, and
// a bare program name is looked up in its own folder and the current folder first, where a
// planted copy would run as administrator. Plain Windows API, no Qt.

#include <string>

namespace zelvan::win {

// "<system folder>\<fileName>", e.g. C:\Windows\System32\ipconfig.exe; empty when the system
// folder cannot be read.
std::wstring systemProgramPath(const std::wstring& fileName);

}  // namespace zelvan::win
