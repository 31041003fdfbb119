#pragma once
// What the provider platform signs and seals, read without any I/O: signed envelopes, boxes
// sealed to the device's key, and the hash a subscription's domain is known by.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/json_util.h"

namespace zelvan::platform_crypto {

inline constexpr std::size_t kKeyBytes = 32;

// Throws std::runtime_error when no secure random source can be opened. Safe to call again.
void requireSodium();

// The payload object of a signed envelope {"payload", "sig"} (both Base64) when its Ed25519
// signature verifies under `verifyKey` (32 raw bytes); absent otherwise. Never throws.
std::optional<Json> verifySigned(const Json& envelope, std::string_view verifyKey);

// The JSON object in a box sealed to `publicKey` (crypto_box_seal, in Base64), opened with the
// key pair (32 raw bytes each; std::invalid_argument otherwise). Throws MessageError when the
// text is not such a box or does not hold an object.
Json openSealed(std::string_view text, std::string_view publicKey, std::string_view secretKey);

// SHA-256 of the trimmed, lower-cased host, as 64 lower-case hex digits.
std::string domainHash(std::string_view host);

}  // namespace zelvan::platform_crypto
