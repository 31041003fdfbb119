// Any text as a sealed locked link: it opens to an object or throws MessageError. A first byte
// of 's' seals the rest to the device's key first, so the reading of what a genuine box holds is
// reached too (a random box never opens).
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/provider/platform_crypto.h"
#include "text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string secretKey(32, '\x05');
    static const std::string publicKey = [] {
        std::string key(32, '\0');
        if (sodium_init() < 0) {
            __builtin_trap();
        }
        crypto_scalarmult_base(reinterpret_cast<unsigned char*>(key.data()),
                               reinterpret_cast<const unsigned char*>(secretKey.data()));
        return key;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text.front() == 's') {
        const std::string message = text.substr(1);
        std::string box(message.size() + crypto_box_SEALBYTES, '\0');
        crypto_box_seal(reinterpret_cast<unsigned char*>(box.data()),
                        reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                        reinterpret_cast<const unsigned char*>(publicKey.data()));
        text = zelvan::base64::encode(box);
    }
    try {
        zelvan::platform_crypto::openSealed(text, publicKey, secretKey);
    } catch (const zelvan::MessageError&) {
    }
    return 0;
}
