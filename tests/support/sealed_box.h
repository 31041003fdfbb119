#pragma once
// A box sealed to a device's public key with libsodium directly, as the platform makes one,
// never through the client's code.

#include <sodium.h>

#include <string>

#include "text/base64.h"

namespace zelvan::testing {

// `message` sealed to `publicKey` (32 raw bytes), in standard Base64.
inline std::string sealTo(const std::string& message, const std::string& publicKey) {
    std::string box(message.size() + crypto_box_SEALBYTES, '\0');
    crypto_box_seal(reinterpret_cast<unsigned char*>(box.data()),
                    reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                    reinterpret_cast<const unsigned char*>(publicKey.data()));
    return base64::encode(box);
}

}  // namespace zelvan::testing
