/*
 * Checks how the client hashes a domain, verifies what the platform signed and opens what was
 * sealed to the device. Keys, signatures and boxes are made fresh in each run, so apart from the
 * domain hash no fixed vectors are needed. The two refusals differ: verifySigned gives back an
 * empty optional, while openSealed throws. Both key types are filled by libsodium, so a test calls
 * sodium_init before it creates one.
 */
#include "core/provider/platform_crypto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "core/errors.h"
#include "support/sealed_box.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using testing::sealTo;

// Signed with libsodium directly, as the platform does, never through the client.
struct SigningKey {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    SigningKey() { crypto_sign_keypair(pk, sk); }
    // Built from pointer and length, because a key may hold zero bytes that would cut a C string
    // short.
    std::string publicKey() const { return {reinterpret_cast<const char*>(pk), sizeof pk}; }
    std::string sign(const std::string& payload) const {
        unsigned char sig[crypto_sign_BYTES];
        // The null stands where the signature length could be returned; a detached signature has
        // the fixed size crypto_sign_BYTES.
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                             payload.size(), sk);
        return {reinterpret_cast<const char*>(sig), sizeof sig};
    }
};

// The signature covers the raw payload, not its Base64 form. Taking it as an argument lets a test
// pair a payload with a signature that does not belong to it.
Json envelope(const std::string& payload, const std::string& sig) {
    return Json{{"payload", base64::encode(payload)}, {"sig", base64::encode(sig)}};
}

TEST(PlatformCryptoTest, DomainHashIsOfTheTrimmedLowerCaseHost) {
    // SHA-256("example.com").
    const std::string expected = "a379a6f6eeafb9a55e378c118034e2751e682fab9f2d30ab13d2125586ce1947";
    EXPECT_EQ(platform_crypto::domainHash("example.com"), expected);
    EXPECT_EQ(platform_crypto::domainHash("  Example.COM\t"), expected);
    // 32 bytes of SHA-256 written as hex give 64 digits.
    EXPECT_EQ(platform_crypto::domainHash("other.com").size(), 64U);
}

TEST(PlatformCryptoTest, OnlyAnObjectSignedByTheKeyVerifies) {
    ASSERT_GE(sodium_init(), 0);
    const SigningKey platform;
    const SigningKey stranger;
    const std::string payload = R"({"device_hwid":"0123456789abcdef","name":"Seller"})";
    const std::string sig = platform.sign(payload);

    const std::optional<Json> good =
        platform_crypto::verifySigned(envelope(payload, sig), platform.publicKey());
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["name"], "Seller");

    // This text and the next are signed correctly in the table, so their refusal has to come from
    // the check of the content. The byte 0xff cannot occur in UTF-8.
    const std::string array = "[1,2]";
    const std::string notUtf8 = "{\"a\":\"\xff\"}";
    struct Case {
        const char* what;
        Json envelope;
        std::string key;
    };
    // Each row spoils one thing and leaves the rest valid, so a failure points at one check. The
    // changed payload gains only a trailing space: it is still the same JSON, but no longer the
    // signed bytes. The cut signature and key are one byte short of 64 and 32.
    const Case absent[] = {
        {"signed by another key", envelope(payload, stranger.sign(payload)), platform.publicKey()},
        {"checked against another key", envelope(payload, sig), stranger.publicKey()},
        {"payload changed", envelope(payload + " ", sig), platform.publicKey()},
        {"63-byte signature", envelope(payload, sig.substr(0, 63)), platform.publicKey()},
        {"31-byte key", envelope(payload, sig), platform.publicKey().substr(0, 31)},
        {"no payload", Json{{"sig", base64::encode(sig)}}, platform.publicKey()},
        {"payload not a text", Json{{"payload", 1}, {"sig", base64::encode(sig)}},
         platform.publicKey()},
        {"bad Base64", Json{{"payload", "%%%"}, {"sig", base64::encode(sig)}},
         platform.publicKey()},
        {"signed array", envelope(array, platform.sign(array)), platform.publicKey()},
        {"signed bytes not UTF-8", envelope(notUtf8, platform.sign(notUtf8)), platform.publicKey()},
        {"not an object", Json::array(), platform.publicKey()},
    };
    for (const Case& c : absent) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(platform_crypto::verifySigned(c.envelope, c.key));
    }
}

// An X25519 key pair, as the device holds one.
struct BoxKeys {
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    unsigned char sk[crypto_box_SECRETKEYBYTES];
    BoxKeys() { crypto_box_keypair(pk, sk); }
    std::string publicKey() const { return {reinterpret_cast<const char*>(pk), sizeof pk}; }
    std::string secretKey() const { return {reinterpret_cast<const char*>(sk), sizeof sk}; }
};

TEST(PlatformCryptoTest, OpensOnlyBoxesSealedToTheKeyPair) {
    ASSERT_GE(sodium_init(), 0);
    const BoxKeys device;
    const BoxKeys other;
    // A sealed box is opened with both halves of the pair, as the public key also goes into its
    // nonce.
    const Json opened = platform_crypto::openSealed(
        sealTo(R"({"sub_url":"https://s.example/x"})", device.publicKey()), device.publicKey(),
        device.secretKey());
    EXPECT_EQ(opened["sub_url"], "https://s.example/x");

    // Sealing adds crypto_box_SEALBYTES to a message, so one byte less cannot hold even an empty
    // one.
    const std::string tooShort = base64::encode(std::string(crypto_box_SEALBYTES - 1, 'x'));
    // The first box is sealed to another key. The next three do open, but hold an array, broken
    // JSON and a byte that is not UTF-8. The last two are no box at all.
    for (const std::string& box :
         {sealTo(R"({"sub_url":"x"})", other.publicKey()), sealTo("[1]", device.publicKey()),
          sealTo("{", device.publicKey()), sealTo("{\"a\":\"\xff\"}", device.publicKey()),
          std::string("not base64"), tooShort}) {
        EXPECT_THROW(platform_crypto::openSealed(box, device.publicKey(), device.secretKey()),
                     MessageError)
            << box;
    }
    // The box is good and the secret key is one byte short: a caller's mistake, told apart from a
    // bad message by its exception type.
    EXPECT_THROW(platform_crypto::openSealed(sealTo("{}", device.publicKey()), device.publicKey(),
                                             device.secretKey().substr(1)),
                 std::invalid_argument);
}

}  // namespace
}  // namespace zelvan
