#pragma once
// The secure store's files on each platform.

#include <filesystem>
#include <optional>
#include <string>

namespace zelvan {

// What differs between platforms: how a value is sealed at rest and how a file is replaced.
// Windows seals with DPAPI for the current user; Linux keeps the value in a file only its owner
// may read, inside a folder only its owner may enter.
namespace store_platform {
std::string seal(const std::string& value);
// Absent when the bytes cannot be unsealed (another user's or a damaged file).
std::optional<std::string> unseal(const std::string& bytes);
// The whole file, or absent when it does not exist. Throws StoreError on other failures.
std::optional<std::string> readFile(const std::filesystem::path& path);
// Creates `folder` when missing and makes it private to the user (0700) when it is theirs.
// Throws StoreError.
void ensurePrivateFolder(const std::filesystem::path& folder);
// Writes a temporary file beside `path` (named "." + file name + "." + anything), flushes it to
// disk and renames it over `path`. Throws StoreError.
void replaceFile(const std::filesystem::path& path, const std::string& bytes);
}  // namespace store_platform

}  // namespace zelvan
