#pragma once
// Linux's description of itself, from a chosen os-release file.

#include <filesystem>

#include "platform/device_info.h"

namespace zelvan {

// The facts from an os-release file (PRETTY_NAME, else NAME; VERSION_ID), the kernel release and
// the host name. Separate from readDeviceFacts so tests can give their own file.
DeviceFacts readLinuxDeviceFacts(const std::filesystem::path& osRelease);

}  // namespace zelvan
