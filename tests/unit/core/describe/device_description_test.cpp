/*
 * Checks how describeDevice() fills a map from the system's name, version, build and host name.
 */
#include "core/describe/device_description.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(DeviceDescription, NewWindowsBuildsAreCalledWindows11) {
    struct Case {
        std::string build;
        std::string osName;
    };
    // The new name begins at build 22000: 21999 keeps the given name, and so does a kernel
    // release.
    const Case cases[] = {
        {"22000", "Windows 11 Pro"},
        {"22631", "Windows 11 Pro"},
        {"21999", "Windows 10 Pro"},
        {"6.1.0-18-amd64", "Windows 10 Pro"},
    };
    for (const Case& c : cases) {
        // The entry set beforehand must survive the call.
        DeviceInfo info{{"os", "windows"}};
        describeDevice(info, {"Windows 10 Pro", "23H2", c.build, "DESK"});
        EXPECT_EQ(info["os_name"], c.osName) << c.build;
        EXPECT_EQ(info["model"], c.osName + " - DESK");
        EXPECT_EQ(info["os_version"], "23H2 (" + c.build + ")");
        EXPECT_EQ(info["os"], "windows");
    }
}

}  // namespace
}  // namespace zelvan
