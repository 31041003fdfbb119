#pragma once
// <windows.h> with the same settings in every Windows-only file.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // Windows 10, the oldest the program supports
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
