#include "text/file_path.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(FilePath, KeepsEveryCharacterBothWays) {
    const std::string folder = "Users/Дмитрий/данные ✓";
    const std::filesystem::path path = pathFromUtf8(folder);
    EXPECT_EQ(utf8Path(path), folder);
    EXPECT_EQ(utf8Path(path.filename()), "данные ✓");
#ifdef _WIN32
    // What the system's wide-character calls receive.
    EXPECT_EQ(path.wstring(), L"Users/Дмитрий/данные ✓");
#endif
}

}  // namespace
}  // namespace zelvan
