#pragma once
// The secure per-user store: text values by key, each in its own file, written atomically.

#include <QCoro/QCoroTask>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace zelvan {

class SecureStore {
public:
    // The store lives in `folder`, which is created (private to the user) on first write.
    explicit SecureStore(std::filesystem::path folder);

    // The user's data folder: $ZELVAN_DATA_DIR when set, else the platform's per-user
    // application data folder.
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const { return folder_; }

    // Absent when nothing was ever written under `key`. Throws StoreError when the value exists
    // but cannot be read.
    QCoro::Task<std::optional<std::string>> read(std::string key) const;
    // Replaces the value under `key`: a crash leaves either the old or the new value, never a
    // mixture. Throws StoreError on failure.
    QCoro::Task<> write(std::string key, std::string value);

    // The same operations for callers outside the event loop (command-line tool, tests).
    std::optional<std::string> readNow(const std::string& key) const;
    void writeNow(const std::string& key, const std::string& value);

private:
    std::filesystem::path pathOf(const std::string& key) const;
    // Removes temporary files that a write killed half-way left behind.
    void removeAbandonedTemporaries(const std::string& key);

    std::filesystem::path folder_;
    std::set<std::string> tidiedKeys_;
};

}  // namespace zelvan
