/*
 * Writes sample os-release files to a temporary folder and checks the facts readLinuxDeviceFacts
 * takes from each.
 */
#include "platform/device_info_linux.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace zelvan {
namespace {

TEST(DeviceInfo, LinuxFactsComeFromOsReleaseAndTheKernel) {
    QTemporaryDir temp;
    const std::filesystem::path file = temp.filePath("os-release").toStdString();
    struct Case {
        const char* content;
        const char* product;
        const char* version;
    };
    // PRETTY_NAME wins over NAME, a file without VERSION_ID gives an empty version, and an empty
    // file falls back to "Linux".
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
         "VERSION_ID=\"12\"\n# comment\n",
         "Debian GNU/Linux 12 (bookworm)", "12"},
        {"NAME='Arch Linux'\nBUILD_ID=rolling\n", "Arch Linux", ""},
        {"", "Linux", ""},
    };
    for (const Case& c : cases) {
        // The stream is a temporary: the file is truncated, written and closed before the next
        // line reads it.
        std::ofstream(file) << c.content;
        const DeviceFacts facts = readLinuxDeviceFacts(file);
        EXPECT_EQ(facts.productName, c.product);
        EXPECT_EQ(facts.displayVersion, c.version);
        EXPECT_FALSE(facts.build.empty());
        EXPECT_FALSE(facts.computerName.empty());
    }
    EXPECT_EQ(deviceOs(), "linux");
}

}  // namespace
}  // namespace zelvan
