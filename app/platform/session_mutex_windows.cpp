#include "platform/session_mutex_windows.h"

#include <iterator>
#include <string>

#include "platform/windows_api_windows.h"

namespace zelvan::win {
namespace {

constexpr wchar_t kMutexName[] = L"Local\\Zelvan.SingleInstance";
// The main window's title; it never changes while the program runs.
constexpr wchar_t kWindowTitle[] = L"Zelvan";

// The file name of a process's executable, or empty when it cannot be read.
std::wstring imageName(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        return {};
    }
    wchar_t path[MAX_PATH * 4];
    DWORD length = static_cast<DWORD>(std::size(path));
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (!ok) {
        return {};
    }
    const std::wstring full(path, length);
    const auto slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

struct Search {
    std::wstring ownImage;
    HWND found = nullptr;
};

// A window merely titled "Zelvan" (a folder of that name open in Explorer, say) is not ours: the
// window must belong to another process running an executable of our name.
BOOL CALLBACK considerWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t title[std::size(kWindowTitle) + 1] = {};
    if (GetWindowTextW(window, title, static_cast<int>(std::size(title))) !=
            static_cast<int>(std::size(kWindowTitle) - 1) ||
        lstrcmpW(title, kWindowTitle) != 0) {
        return TRUE;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0 || processId == GetCurrentProcessId()) {
        return TRUE;
    }
    if (!search.ownImage.empty() &&
        lstrcmpiW(imageName(processId).c_str(), search.ownImage.c_str()) != 0) {
        return TRUE;
    }
    search.found = window;
    return FALSE;
}

}  // namespace

bool holdSessionMutex() {
    // Owned from the start and never closed: the handle ends with the process.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    if (mutex == nullptr) {
        return true;
    }
    return GetLastError() != ERROR_ALREADY_EXISTS;
}

void activateRunningCopy() {
    Search search;
    search.ownImage = imageName(GetCurrentProcessId());
    EnumWindows(considerWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        return;
    }
    // Restoring also shows a window that was hidden to the tray.
    ShowWindow(search.found, SW_RESTORE);
    SetForegroundWindow(search.found);
}

void allowRunningCopyToComeForward() {
    AllowSetForegroundWindow(ASFW_ANY);
}

}  // namespace zelvan::win
