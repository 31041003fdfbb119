#pragma once
// File paths to and from UTF-8 text. A path built from a plain std::string takes it in the
// system's narrow code page on Windows, which garbles a folder such as C:\Users\Дмитрий; these
// keep every character on every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvan {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Path(const std::filesystem::path& path);

}  // namespace zelvan
