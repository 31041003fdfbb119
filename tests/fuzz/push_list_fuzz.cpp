// Any bytes as a platform answer: a push list is read whole or throws DecodeError, and an error
// answer always gives a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/provider/platform_answer.h"
#include "models/decode_error.h"
#include "models/push_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        zelvan::PushMessage::listFromText(body);
    } catch (const zelvan::DecodeError&) {
    }
    if (zelvan::platformErrorText(500, body).empty()) {
        __builtin_trap();
    }
    return 0;
}
