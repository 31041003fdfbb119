/*
 * Checks and opens what the platform sends, using libsodium, and computes the hash of a host name.
 * Both readers decode Base64 first, do the cryptographic step on the raw bytes, and parse JSON
 * only from bytes that passed it. They differ in how they fail: verifySigned answers every failure
 * with an absent value, while openSealed throws a message the user can read.
 */
#include "core/provider/platform_crypto.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "core/errors.h"
#include "core/lang.h"
#include "text/base64.h"
#include "text/text.h"

namespace zelvan::platform_crypto {
namespace {

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::optional<std::string> textField(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

MessageError unreadableBox() {
    return MessageError(tr("Запечатанная ссылка не читается", "The sealed link cannot be read"));
}

}  // namespace

void requireSodium() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls pass.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

std::optional<Json> verifySigned(const Json& envelope, std::string_view verifyKey) {
    if (!envelope.is_object() || verifyKey.size() != crypto_sign_PUBLICKEYBYTES ||
        sodium_init() < 0) {
        return std::nullopt;
    }
    const std::optional<std::string> payloadText = textField(envelope, "payload");
    const std::optional<std::string> sigText = textField(envelope, "sig");
    if (!payloadText || !sigText) {
        return std::nullopt;
    }
    const std::optional<std::string> payload = base64::decode(*payloadText);
    const std::optional<std::string> sig = base64::decode(*sigText);
    // The verify call takes no signature length and reads exactly crypto_sign_BYTES, so a shorter
    // signature has to be turned away here.
    if (!payload || !sig || sig->size() != crypto_sign_BYTES) {
        return std::nullopt;
    }
    // The signature covers the decoded payload bytes, not their Base64 text, and the JSON is
    // parsed only once they have verified.
    if (crypto_sign_verify_detached(bytesOf(*sig), bytesOf(*payload), payload->size(),
                                    bytesOf(verifyKey)) != 0) {
        return std::nullopt;
    }
    return json::parseObject(*payload);
}

Json openSealed(std::string_view text, std::string_view publicKey, std::string_view secretKey) {
    if (publicKey.size() != kKeyBytes || secretKey.size() != kKeyBytes) {
        throw std::invalid_argument("a key pair is 32 bytes each");
    }
    requireSodium();
    const std::optional<std::string> box = base64::decode(text::trim(text));
    // A sealed box is crypto_box_SEALBYTES longer than its content, so a smaller one would make
    // the subtraction below wrap around. A box of exactly that size opens to an empty text, which
    // then fails as JSON.
    if (!box || box->size() < crypto_box_SEALBYTES) {
        throw unreadableBox();
    }
    std::string opened(box->size() - crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(opened.data()), bytesOf(*box),
                             box->size(), bytesOf(publicKey), bytesOf(secretKey)) != 0) {
        throw MessageError(tr("Ссылка запечатана не для этого устройства",
                              "The link was sealed for another device"));
    }
    std::optional<Json> object = json::parseObject(opened);
    // Wiped before the check, so the plain text is cleared from this buffer whether or not it
    // parsed.
    sodium_memzero(opened.data(), opened.size());
    if (!object) {
        throw unreadableBox();
    }
    return std::move(*object);
}

std::string domainHash(std::string_view host) {
    // Normalised before hashing, so " Example.COM " and "example.com" give the same digest.
    const std::string normal = text::toLower(text::trim(host));
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), bytesOf(normal), normal.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        // High half first: the byte 0xAF becomes "a" and then "f".
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0f]);
    }
    return out;
}

}  // namespace zelvan::platform_crypto
