// Windows: values are sealed with DPAPI for the current user, so another account (or another
// machine) cannot read the copied files; files are replaced with a write-through move.
#include "platform/windows_api_windows.h"
// dpapi.h needs the types of windows.h; this line keeps the include sorter from swapping them.
#include <dpapi.h>

#include <chrono>
#include <thread>

#include "core/errors.h"
#include "platform/store_files.h"
#include "text/file_path.h"

namespace zelvan::store_platform {
namespace {

// Another process may have the file open for a moment (zelvan-cli reading it, an antivirus or
// the indexer looking at it); the move is tried again for this long before it counts as failed.
constexpr std::chrono::milliseconds kReplaceRetryPause{50};
constexpr int kReplaceAttempts = 40;

// `error` is read by the caller right after the failing call: any later call may change it.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, DWORD error) {
    throw StoreError(what + " " + utf8Path(path) + ": error " + std::to_string(error));
}

std::optional<std::string> transform(const std::string& input, bool protect) {
    DATA_BLOB in{static_cast<DWORD>(input.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(input.data()))};
    DATA_BLOB out{};
    const BOOL ok = protect ? CryptProtectData(&in, L"Zelvan", nullptr, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &out)
                            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                                 CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok) {
        return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

bool heldByAnotherHandle(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::string seal(const std::string& value) {
    std::optional<std::string> sealed = transform(value, true);
    if (!sealed) {
        throw StoreError("cannot protect a value: error " + std::to_string(GetLastError()));
    }
    return *sealed;
}

std::optional<std::string> unseal(const std::string& bytes) {
    return transform(bytes, false);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    // Full sharing: a reader never keeps a writer (another process) from replacing the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        fail("cannot open", path, error);
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            fail("cannot read", path, error);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    CloseHandle(file);
    return bytes;
}

void ensurePrivateFolder(const std::filesystem::path& folder) {
    // The per-user application data folder is private to the user already.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw StoreError("cannot create " + utf8Path(folder) + ": " + ec.message());
    }
}

void replaceFile(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path temp =
        path.parent_path() / (L"." + path.filename().wstring() + L"." +
                              std::to_wstring(GetCurrentProcessId()) + L".tmp");
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("cannot create", temp, GetLastError());
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    const DWORD writeError = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temp.c_str());
        fail("cannot write", temp, writeError);
    }
    DWORD moveError = ERROR_SUCCESS;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temp.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return;
        }
        moveError = GetLastError();
        if (!heldByAnotherHandle(moveError) || attempt == kReplaceAttempts) {
            break;
        }
        std::this_thread::sleep_for(kReplaceRetryPause);
    }
    DeleteFileW(temp.c_str());
    fail("cannot replace", path, moveError);
}

}  // namespace zelvan::store_platform
