// The job object's three generations. "parent": starts "child" inside the job, at creation, and
// waits to be killed. "child": starts "sleeper" at once and prints both process ids. "sleeper":
// sleeps. Output goes to the inherited standard output.
#include <cstdio>
#include <string>

#include "platform/win_job.h"
#include "platform/windows_api_windows.h"

namespace {

constexpr DWORD kLongSleepMs = 60'000;

std::wstring ownPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, length);
}

// Starts this program with `mode`; with `job`, the new process is in the job from its creation.
DWORD startSelf(const wchar_t* mode, zelvan::WinJob::CreationInJob* job) {
    std::wstring commandLine = L"\"" + ownPath() + L"\" " + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    STARTUPINFOW* used = &startup;
    DWORD flags = 0;
    if (job != nullptr) {
        used = job->extend(startup);
        if (used == nullptr) {
            std::fprintf(stderr, "no job attribute\n");
            return 0;
        }
        flags |= zelvan::WinJob::CreationInJob::kCreationFlag;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, used, &process)) {
        std::fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
        return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"parent") {
        zelvan::WinJob::CreationInJob job;
        if (startSelf(L"child", &job) == 0) {
            return 1;
        }
        Sleep(kLongSleepMs);
        return 0;
    }
    if (mode == L"child") {
        const DWORD grandchild = startSelf(L"sleeper", nullptr);
        std::printf("%lu %lu\n", GetCurrentProcessId(), grandchild);
        std::fflush(stdout);
        Sleep(kLongSleepMs);
        return 0;
    }
    if (mode == L"sleeper") {
        Sleep(kLongSleepMs);
        return 0;
    }
    std::fprintf(stderr, "usage: job_driver parent|child|sleeper\n");
    return 2;
}
