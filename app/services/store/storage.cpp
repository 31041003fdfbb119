/*
 * Keeps each text value sealed in its own file, named after its key, in one folder. Reads and
 * writes both turn the key into a path first, so an unfit key throws before the disk is touched.
 * The coroutine forms call the plain ones without suspending, so their disk work blocks the
 * calling thread.
 */
#include "services/store/storage.h"

#include <QStandardPaths>
#include <QtGlobal>

#include "core/errors.h"
#include "platform/store_files.h"
#include "text/file_path.h"

namespace zelvan {
namespace {

// Keys are fixed names chosen by the program; anything that could leave the folder is refused.
bool validKey(const std::string& key) {
    // Refusing a leading dot rules out "." and ".." and keeps keys apart from the dot-prefixed
    // temporary files: "a.b" passes, ".a.b" does not.
    if (key.empty() || key.front() == '.') {
        return false;
    }
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

SecureStore::SecureStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path SecureStore::defaultFolder() {
    // Through UTF-8 paths, never the system's narrow code page, so every user name survives.
    if (const QString overridden = qEnvironmentVariable("ZELVAN_DATA_DIR"); !overridden.isEmpty()) {
        // The override is the store folder itself, with no "zelvan" added; an empty variable
        // counts as unset.
        return pathFromUtf8(overridden.toStdString());
    }
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return pathFromUtf8(location.toStdString()) / "zelvan";
}

std::filesystem::path SecureStore::pathOf(const std::string& key) const {
    if (!validKey(key)) {
        throw StoreError("invalid store key: " + key);
    }
    return folder_ / key;
}

QCoro::Task<std::optional<std::string>> SecureStore::read(std::string key) const {
    co_return readNow(key);
}

QCoro::Task<> SecureStore::write(std::string key, std::string value) {
    writeNow(key, value);
    co_return;
}

std::optional<std::string> SecureStore::readNow(const std::string& key) const {
    const std::filesystem::path path = pathOf(key);
    std::optional<std::string> bytes = store_platform::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<std::string> value = store_platform::unseal(*bytes);
    // Throwing keeps a damaged value from passing for one never written, which a caller might
    // replace with a fresh one.
    if (!value) {
        throw StoreError("cannot unseal " + utf8Path(path));
    }
    return value;
}

void SecureStore::writeNow(const std::string& key, const std::string& value) {
    const std::filesystem::path path = pathOf(key);
    // The folder must exist before it is scanned and written to.
    store_platform::ensurePrivateFolder(folder_);
    removeAbandonedTemporaries(key);
    store_platform::replaceFile(path, store_platform::seal(value));
}

void SecureStore::removeAbandonedTemporaries(const std::string& key) {
    // One scan per key for this object's life; the key is marked before the scan, so later writes
    // skip it.
    if (!tidiedKeys_.insert(key).second) {
        return;
    }
    // Another process may be writing the same key right now; its temporary file is young.
    const auto cutoff = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    // For key "servers" this matches names starting ".servers.", not the value file "servers".
    const std::string prefix = "." + key + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = utf8Path(entry.path().filename());
        if (name.starts_with(prefix) && entry.last_write_time(ec) < cutoff) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

}  // namespace zelvan
