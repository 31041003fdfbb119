// Any text as a sealed locked link: it opens to an object or throws MessageError.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/provider/platform_crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string secretKey(32, '\x05');
    // Derived from secretKey, so the two form a real pair and an input sealed to this key can get
    // past decryption. It is computed once, on the first call, and secretKey must be initialised
    // before it.
    static const std::string publicKey = [] {
        std::string key(32, '\0');
        // sodium_init returns 1 when the library is already initialised, so only a negative result
        // is a failure.
        if (sodium_init() < 0) {
            __builtin_trap();
        }
        crypto_scalarmult_base(reinterpret_cast<unsigned char*>(key.data()),
                               reinterpret_cast<const unsigned char*>(secretKey.data()));
        return key;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        zelvan::platform_crypto::openSealed(text, publicKey, secretKey);
    } catch (const zelvan::MessageError&) {
    }
    return 0;
}
