#include "services/provider/crypto_service.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QTemporaryDir>
#include <string>

#include "core/errors.h"
#include "services/store/store_keys.h"
#include "support/run_task.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using testing::runTask;

// Signed and sealed with libsodium directly, as the platform does, never through the client.
struct SigningKey {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    SigningKey() { crypto_sign_keypair(pk, sk); }
    std::string publicKey() const { return {reinterpret_cast<const char*>(pk), sizeof pk}; }
    std::string sign(const std::string& payload) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                             payload.size(), sk);
        return {reinterpret_cast<const char*>(sig), sizeof sig};
    }
};

std::string seal(const std::string& message, const std::string& publicKey) {
    std::string box(message.size() + crypto_box_SEALBYTES, '\0');
    crypto_box_seal(reinterpret_cast<unsigned char*>(box.data()),
                    reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                    reinterpret_cast<const unsigned char*>(publicKey.data()));
    return base64::encode(box);
}

Json envelope(const std::string& payload, const std::string& sig) {
    return Json{{"payload", base64::encode(payload)}, {"sig", base64::encode(sig)}};
}

class CryptoServiceTest : public ::testing::Test {
protected:
    CryptoServiceTest() : store(folder.path().toStdString()) { EXPECT_GE(sodium_init(), 0); }
    QTemporaryDir folder;
    SecureStore store;
};

TEST_F(CryptoServiceTest, FirstStartMakesTheIdentityAndLaterStartsKeepIt) {
    CryptoService first(store);
    runTask(first.init());
    const std::optional<std::string> key = store.readNow(store_keys::kDeviceSecretKey);
    const std::optional<std::string> hwid = store.readNow(store_keys::kHwid);
    ASSERT_TRUE(key && hwid);
    EXPECT_EQ(key->size(), 44U);
    EXPECT_EQ(base64::decode(*key)->size(), 32U);
    EXPECT_EQ(*hwid, first.hwid());
    EXPECT_EQ(hwid->size(), 16U);
    EXPECT_EQ(hwid->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first.publicKeyB64().size(), 44U);
    EXPECT_EQ(first.publicKeyB64().back(), '=');

    // The public key is the X25519 key of the stored secret.
    unsigned char expected[crypto_scalarmult_BYTES];
    crypto_scalarmult_base(expected,
                           reinterpret_cast<const unsigned char*>(base64::decode(*key)->data()));
    EXPECT_EQ(first.publicKeyB64(),
              base64::encode(std::string(reinterpret_cast<const char*>(expected), 32)));

    CryptoService second(store);
    runTask(second.init());
    EXPECT_EQ(second.publicKeyB64(), first.publicKeyB64());
    EXPECT_EQ(second.hwid(), first.hwid());
    EXPECT_EQ(store.readNow(store_keys::kDeviceSecretKey), key);
}

TEST_F(CryptoServiceTest, AnUnusableStoredKeyEndsStartUpAndIsKept) {
    for (const std::string& bad : {std::string("not base64!"), base64::encode(std::string(31, 'k')),
                                   base64::encode(std::string(33, 'k'))}) {
        SCOPED_TRACE(bad);
        store.writeNow(store_keys::kDeviceSecretKey, bad);
        CryptoService crypto(store);
        try {
            runTask(crypto.init());
            FAIL() << "started with an unusable key";
        } catch (const MessageError& e) {
            EXPECT_NE(std::string(e.what()).find("device_sk"), std::string::npos) << e.what();
        }
        // Never replaced: the user decides.
        EXPECT_EQ(store.readNow(store_keys::kDeviceSecretKey), bad);
        EXPECT_FALSE(store.readNow(store_keys::kHwid));
    }
}

TEST(CryptoServiceHashTest, DomainHashIsOfTheTrimmedLowerCaseHost) {
    // SHA-256("example.com").
    const std::string expected = "a379a6f6eeafb9a55e378c118034e2751e682fab9f2d30ab13d2125586ce1947";
    EXPECT_EQ(CryptoService::domainHash("example.com"), expected);
    EXPECT_EQ(CryptoService::domainHash("  Example.COM\t"), expected);
    EXPECT_EQ(CryptoService::domainHash("other.com").size(), 64U);
}

TEST(CryptoServiceVerifyTest, OnlyAnObjectSignedByTheKeyVerifies) {
    ASSERT_GE(sodium_init(), 0);
    const SigningKey platform;
    const SigningKey stranger;
    const std::string payload = R"({"device_hwid":"0123456789abcdef","name":"Seller"})";
    const std::string sig = platform.sign(payload);

    const std::optional<Json> good =
        CryptoService::verifySigned(envelope(payload, sig), platform.publicKey());
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["name"], "Seller");

    const std::string array = "[1,2]";
    const std::string notUtf8 = "{\"a\":\"\xff\"}";
    struct Case {
        const char* what;
        Json envelope;
        std::string key;
    };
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
        EXPECT_FALSE(CryptoService::verifySigned(c.envelope, c.key));
    }
}

TEST_F(CryptoServiceTest, OpensOnlyBoxesSealedToThisDevice) {
    CryptoService crypto(store);
    runTask(crypto.init());
    const std::string devicePublic = *base64::decode(crypto.publicKeyB64());

    const Json opened =
        crypto.openSealed(seal(R"({"sub_url":"https://s.example/x"})", devicePublic));
    EXPECT_EQ(opened["sub_url"], "https://s.example/x");

    unsigned char otherPk[crypto_box_PUBLICKEYBYTES];
    unsigned char otherSk[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(otherPk, otherSk);
    const std::string other(reinterpret_cast<const char*>(otherPk), sizeof otherPk);
    const std::string tooShort = base64::encode(std::string(crypto_box_SEALBYTES - 1, 'x'));
    for (const std::string& box : {seal(R"({"sub_url":"x"})", other), seal("[1]", devicePublic),
                                   seal("{", devicePublic), std::string("not base64"), tooShort}) {
        EXPECT_THROW(crypto.openSealed(box), MessageError) << box;
    }
}

}  // namespace
}  // namespace zelvan
