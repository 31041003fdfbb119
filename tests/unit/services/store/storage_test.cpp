/*
 * Drives SecureStore against a real folder and checks both what it returns and what it leaves on
 * disk. Each key is a file of the same name in the data folder, so the tests go round the store
 * with std::filesystem and stat to look at modes, leftovers and damaged entries. The fixture gives
 * each of its tests a fresh folder, and a second store over that folder plays the next start of
 * the program.
 */
#include "services/store/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "core/errors.h"
#include "support/run_task.h"

namespace zelvan {
namespace {

using testing::runTask;

class StorageTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Members are initialised in the order declared, so temp must stay before folder, and folder
    // before store. The data folder is one level below the temporary one, which lets a test create
    // it with a mode of its own before the store writes.
    std::filesystem::path folder = std::filesystem::path(temp.path().toStdString()) / "data";
    SecureStore store{folder};
};

TEST_F(StorageTest, ReadsBackWhatWasWritten) {
    EXPECT_EQ(runTask(store.read("settings")), std::nullopt);
    // The length 4 is passed because the text holds a NUL; without it the string would end after
    // "a".
    const std::string values[] = {"", "1", "текст 🙂", std::string("a\0b\xff", 4),
                                  std::string(300000, 'x')};
    for (const std::string& value : values) {
        runTask(store.write("settings", value));
        EXPECT_EQ(runTask(store.read("settings")), value);
    }
    // Another store over the same folder (the next start) sees the last value.
    EXPECT_EQ(SecureStore(folder).readNow("settings"), values[4]);
}

TEST_F(StorageTest, FilesArePrivateAndNoTemporaryIsLeft) {
    store.writeNow("device_sk", "secret");
    store.writeNow("device_sk", "secret2");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "device_sk").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator lists dot files too, so a leftover named like ".device_sk.abc123"
    // would fail this comparison.
    EXPECT_EQ(names, std::vector<std::string>{"device_sk"});
}

TEST_F(StorageTest, AFolderOpenToOthersIsTightenedWhenUsed) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    store.writeNow("settings", "{}");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StorageTest, OldAbandonedTemporariesAreRemovedOnTheFirstWrite) {
    store.writeNow("settings", "v1");
    const auto old = folder / ".settings.abc123";
    const auto young = folder / ".settings.def456";
    const auto otherKey = folder / ".subscriptions.abc123";
    for (const auto& path : {old, young, otherKey}) {
        std::ofstream(path) << "partial";
    }
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(old, longAgo);
    std::filesystem::last_write_time(otherKey, longAgo);

    // A new store is needed because the cleanup belongs to a store's first write, and `store` has
    // already made its own.
    SecureStore restarted(folder);
    restarted.writeNow("settings", "v2");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(young));  // perhaps another process writing right now
    EXPECT_TRUE(std::filesystem::exists(otherKey));
    EXPECT_EQ(restarted.readNow("settings"), "v2");
}

TEST_F(StorageTest, RefusesKeysThatLeaveTheFolder) {
    for (const char* key : {"", "../x", "a/b", ".hidden", "a b"}) {
        EXPECT_THROW(store.writeNow(key, "v"), StoreError) << key;
        EXPECT_THROW(store.readNow(key), StoreError) << key;
    }
}

TEST_F(StorageTest, UnreadableValueIsAnErrorNotAbsent) {
    store.writeNow("settings", "v");
    std::filesystem::remove(folder / "settings");
    std::filesystem::create_directory(folder / "settings");  // reading a folder fails
    EXPECT_THROW(store.readNow("settings"), StoreError);
}

TEST(SecureStoreFolder, EnvironmentOverridesTheDefault) {
    ::setenv("ZELVAN_DATA_DIR", "/tmp/zelvan-test-folder", 1);
    EXPECT_EQ(SecureStore::defaultFolder(), "/tmp/zelvan-test-folder");
    ::unsetenv("ZELVAN_DATA_DIR");
    EXPECT_EQ(SecureStore::defaultFolder().filename(), "zelvan");
}

}  // namespace
}  // namespace zelvan
