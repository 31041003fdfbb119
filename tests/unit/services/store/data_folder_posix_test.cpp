#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "core/errors.h"
#include "services/store/data_folder.h"

namespace zelvan {
namespace {

// A lock file that cannot be made is no other holder: the reason comes at once, instead of a
// wait that ends in blaming another command.
TEST(DataFolderLockTest, ALockFileThatCannotBeMadeSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        std::function<void(const std::filesystem::path&)> mend;
        const char* reason;
        bool rootIgnores;  // root writes in any folder
    };
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const Case cases[] = {
        {"a full disk (no byte may be written)",
         [](const std::filesystem::path&) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit none{0, RLIM_INFINITY};
             ::getrlimit(RLIMIT_FSIZE, &none);
             none.rlim_cur = 0;
             ::setrlimit(RLIMIT_FSIZE, &none);
         },
         [&original](const std::filesystem::path&) {
             ::setrlimit(RLIMIT_FSIZE, &original);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         ": it could not be written (is the disk full?)", false},
        {"a read-only folder",
         [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0500); },
         [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0700); },
         ": permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootIgnores && ::geteuid() == 0) {
            continue;
        }
        QTemporaryDir root;
        const std::filesystem::path folder = root.filePath("data").toStdString();
        std::filesystem::create_directory(folder);
        DataFolderLock lock(folder);
        c.spoil(folder);
        std::string message;
        try {
            lock.tryLock();
        } catch (const StoreError& e) {
            message = e.what();
        }
        c.mend(folder);
        EXPECT_EQ(message,
                  "cannot create the lock file " + (folder / ".owner.lock").string() + c.reason);
        // Once the folder can be written again, the lock is taken.
        DataFolderLock later(folder);
        EXPECT_TRUE(later.tryLock());
    }
}

}  // namespace
}  // namespace zelvan
