#pragma once
// Reads what the operating system says about itself.

#include <string>

#include "core/describe/device_description.h"

namespace zelvan {

// "windows" on Windows, "linux" on Linux: the value of deviceInfo["os"].
std::string deviceOs();

// The product name, version, build and computer name. Throws std::runtime_error when the
// system does not answer.
DeviceFacts readDeviceFacts();

}  // namespace zelvan
