// Two copies of the program in one logon session. "first": holds the session mutex, opens a
// hidden window titled like the main window, prints "ready" and ends with 0 once something shows
// its window (1 after ten seconds). "second": must find the mutex taken, brings the first copy
// forward and ends with 0 (1 when it could take the mutex itself).
#include <cstdio>
#include <string>

#include "platform/session_mutex_windows.h"
#include "platform/windows_api_windows.h"

namespace {

constexpr ULONGLONG kWaitForShowMs = 10'000;

int runFirst() {
    if (!zelvan::win::holdSessionMutex()) {
        std::fprintf(stderr, "the mutex was taken\n");
        return 1;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZelvanSessionDriver";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Zelvan", WS_OVERLAPPEDWINDOW, 0,
                                  0, 100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "CreateWindowExW failed: %lu\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + kWaitForShowMs;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (IsWindowVisible(window)) {
            return 0;
        }
        Sleep(20);
    }
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"first") {
        return runFirst();
    }
    if (mode == L"second") {
        if (zelvan::win::holdSessionMutex()) {
            return 1;
        }
        zelvan::win::activateRunningCopy();
        return 0;
    }
    std::fprintf(stderr, "usage: session_driver first|second\n");
    return 2;
}
