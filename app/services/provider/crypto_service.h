#pragma once
// The device identity: an X25519 key pair whose public half the provider platform knows, and a
// random hardware id sent with every subscription download. Both are made once, on the first
// start, and kept in the secure store; nothing replaces them afterwards.

#include <QCoro/QCoroTask>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/provider/platform_crypto.h"
#include "services/store/storage.h"
#include "text/json_util.h"

namespace zelvan {

class CryptoService {
public:
    static constexpr std::size_t kKeyBytes = platform_crypto::kKeyBytes;
    static constexpr std::size_t kHwidLength = 16;

    // `store` outlives the service.
    explicit CryptoService(SecureStore& store);
    ~CryptoService();
    CryptoService(const CryptoService&) = delete;
    CryptoService& operator=(const CryptoService&) = delete;

    // Loads the identity, making and storing what is missing. A stored key that is not 32 bytes
    // of Base64 ends it with a MessageError saying what the user can do: the old identity is
    // never replaced behind the user's back, since seller subscriptions are bound to it.
    QCoro::Task<> init();

    // Valid after init().
    const std::string& hwid() const { return hwid_; }
    // The public key in standard Base64 (44 characters).
    std::string publicKeyB64() const;

    // The JSON object sealed to this device's public key (a crypto_box_seal box in Base64).
    // Throws MessageError when the text is not such a box or does not hold an object.
    Json openSealed(std::string_view text) const;

    // 16 lower-case hex digits, each drawn from a secure random source.
    static std::string newHwid();

private:
    SecureStore& store_;
    std::array<unsigned char, kKeyBytes> secretKey_{};
    std::array<unsigned char, kKeyBytes> publicKey_{};
    std::string hwid_;
};

}  // namespace zelvan
