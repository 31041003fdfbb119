#pragma once
// Reads what the operating system says about itself.

#include <filesystem>
#include <string>

#include "core/device_description.h"

namespace zelvan {

// "windows" on Windows, "linux" on Linux: the value of deviceInfo["os"].
std::string deviceOs();

// The product name, version, build and computer name. Throws std::runtime_error when the
// system does not answer.
DeviceFacts readDeviceFacts();

#ifndef _WIN32
// Linux: the facts from an os-release file (PRETTY_NAME, else NAME; VERSION_ID), the kernel
// release and the host name. Separate from readDeviceFacts so tests can give their own file.
DeviceFacts readLinuxDeviceFacts(const std::filesystem::path& osRelease);
#endif

}  // namespace zelvan
