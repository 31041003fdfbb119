/*
 * Tests how a device identity is created, kept and used, against a real store in a temporary
 * folder. init() runs before the keys are used; it either fills the store or reads back what an
 * earlier start left there. The tests then compare the service's answers with the stored values,
 * and seal boxes to its public key to see which ones it opens.
 */
#include "services/provider/crypto_service.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QTemporaryDir>
#include <string>

#include "core/errors.h"
#include "services/store/store_keys.h"
#include "support/run_task.h"
#include "support/sealed_box.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using testing::runTask;
using testing::sealTo;

class CryptoServiceTest : public ::testing::Test {
protected:
    // The folder is declared before the store, so its path exists when the store is built and it
    // outlives the store. sodium_init() returns 1 when already initialised, hence the check for
    // not negative.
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
    // 32 bytes are ten groups of three plus two over, so base64 gives 44 characters ending in one
    // "=".
    EXPECT_EQ(key->size(), 44U);
    EXPECT_EQ(base64::decode(*key)->size(), 32U);
    EXPECT_EQ(*hwid, first.hwid());
    EXPECT_EQ(hwid->size(), 16U);
    EXPECT_EQ(hwid->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first.publicKeyB64().size(), 44U);
    EXPECT_EQ(first.publicKeyB64().back(), '=');

    // The public key is the X25519 key of the stored secret.
    unsigned char expected[crypto_scalarmult_BYTES];
    // The decoded temporary lives until the end of the full expression, so data() stays valid
    // during the call.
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
    // The last two are valid base64 but decode to 31 and 33 bytes, one off the required 32 on
    // either side.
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
        // The store is shared by all rounds, so a failed start must not leave a hwid behind.
        EXPECT_FALSE(store.readNow(store_keys::kHwid));
    }
}

TEST_F(CryptoServiceTest, OpensOnlyBoxesSealedToThisDevice) {
    CryptoService crypto(store);
    runTask(crypto.init());
    const std::string devicePublic = *base64::decode(crypto.publicKeyB64());
    const Json opened =
        crypto.openSealed(sealTo(R"({"sub_url":"https://s.example/x"})", devicePublic));
    EXPECT_EQ(opened["sub_url"], "https://s.example/x");

    // A second store gives the other device its own key pair.
    QTemporaryDir otherFolder;
    SecureStore otherStore(otherFolder.path().toStdString());
    CryptoService otherDevice(otherStore);
    runTask(otherDevice.init());
    const std::string otherPublic = *base64::decode(otherDevice.publicKeyB64());
    EXPECT_THROW(crypto.openSealed(sealTo(R"({"sub_url":"x"})", otherPublic)), MessageError);
}

}  // namespace
}  // namespace zelvan
