// Any text as a share link: the converter either returns a configuration or throws LinkError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/links/share_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view link(reinterpret_cast<const char*>(data), size);
    try {
        zelvan::convertShareLink(link);
    } catch (const zelvan::LinkError&) {
    }
    return 0;
}
