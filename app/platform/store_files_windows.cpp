// Windows: values are sealed with DPAPI for the current user, so another account (or another
// machine) cannot read the copied files; files are replaced with a write-through move.
#include <dpapi.h>
#include <windows.h>

#include "core/errors.h"
#include "platform/store_files.h"

namespace zelvan::store_platform {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw StoreError(what + " " + path.string() + ": error " + std::to_string(GetLastError()));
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
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        fail("cannot open", path);
    }
    std::string bytes;
    char buffer[64 * 1024];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        bytes.append(buffer, n);
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error != ERROR_SUCCESS && error != ERROR_HANDLE_EOF) {
        SetLastError(error);
        fail("cannot read", path);
    }
    return bytes;
}

void ensurePrivateFolder(const std::filesystem::path& folder) {
    // The per-user application data folder is private to the user already.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw StoreError("cannot create " + folder.string() + ": " + ec.message());
    }
}

void replaceFile(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path temp =
        path.parent_path() / (L"." + path.filename().wstring() + L"." +
                              std::to_wstring(GetCurrentProcessId()) + L".tmp");
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("cannot create", temp);
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temp.c_str());
        fail("cannot write", temp);
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        fail("cannot replace", path);
    }
}

}  // namespace zelvan::store_platform
