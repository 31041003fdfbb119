// Any text as the platform's signed metadata answer: read as JSON, then checked as an envelope.
// Verification yields a payload or nothing; it never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/provider/platform_crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<zelvan::Json> envelope = zelvan::json::parse(text);
    if (envelope) {
        static const std::string key(32, '\x07');
        zelvan::platform_crypto::verifySigned(*envelope, key);
    }
    return 0;
}
