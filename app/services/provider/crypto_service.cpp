/*
 * Loads or creates the device's secret key and hardware id, and uses the key pair to open sealed
 * messages. init() has to finish before the keys or the id are used. Only the secret key is
 * stored; the public key is computed from it on each init().
 */
#include "services/provider/crypto_service.h"

#include <sodium.h>

#include <algorithm>

#include "core/errors.h"
#include "core/lang.h"
#include "services/store/store_keys.h"
#include "text/base64.h"
#include "text/file_path.h"
#include "text/text.h"

namespace zelvan {

CryptoService::CryptoService(SecureStore& store) : store_(store) {}

CryptoService::~CryptoService() {
    // sodium_memzero is used because a compiler may drop an ordinary clearing of memory that is
    // about to go away.
    sodium_memzero(secretKey_.data(), secretKey_.size());
}

QCoro::Task<> CryptoService::init() {
    platform_crypto::requireSodium();
    const std::optional<std::string> storedKey = co_await store_.read(store_keys::kDeviceSecretKey);
    if (storedKey) {
        const std::optional<std::string> key = base64::decode(text::trim(*storedKey));
        // Surrounding whitespace, such as a final newline, is trimmed first and does no harm. Text
        // that is not Base64 and a key of the wrong length are treated alike.
        if (!key || key->size() != kKeyBytes) {
            const std::string file = utf8Path(store_.folder() / store_keys::kDeviceSecretKey);
            throw MessageError(
                tr("Ключ устройства в хранилище повреждён: " + file +
                       ". Восстановите этот файл из резервной копии или удалите его, чтобы "
                       "создать новое устройство (подписки продавцов, привязанные к этому "
                       "устройству, придётся активировать заново).",
                   "The device key in the store is unusable: " + file +
                       ". Restore this file from a backup, or delete it to make a new device "
                       "identity (seller subscriptions bound to this device will have to be "
                       "activated again)."));
        }
        std::copy(key->begin(), key->end(), secretKey_.begin());
    } else {
        randombytes_buf(secretKey_.data(), secretKey_.size());
        const std::string raw(reinterpret_cast<const char*>(secretKey_.data()), secretKey_.size());
        // Awaited before the public key is derived, so a write that throws ends init() without a
        // usable identity that would be lost at the next start.
        co_await store_.write(store_keys::kDeviceSecretKey, base64::encode(raw));
    }
    crypto_scalarmult_base(publicKey_.data(), secretKey_.data());

    std::optional<std::string> storedHwid = co_await store_.read(store_keys::kHwid);
    if (storedHwid) {
        // Taken as stored, with no check of length or digits.
        hwid_ = std::move(*storedHwid);
    } else {
        hwid_ = newHwid();
        co_await store_.write(store_keys::kHwid, hwid_);
    }
}

std::string CryptoService::publicKeyB64() const {
    return base64::encode(
        std::string_view(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size()));
}

// Opening a sealed box takes both halves of the pair, as the recipient's public key is part of how
// the box was made.
Json CryptoService::openSealed(std::string_view text) const {
    return platform_crypto::openSealed(
        text, std::string_view(reinterpret_cast<const char*>(publicKey_.data()), kKeyBytes),
        std::string_view(reinterpret_cast<const char*>(secretKey_.data()), kKeyBytes));
}

std::string CryptoService::newHwid() {
    // Needed here as well, since this static method can be called without init().
    platform_crypto::requireSodium();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < kHwidLength; ++i) {
        // Draws 0 to 15 without bias, so each digit carries 4 bits and the 16 digits carry 64.
        id.push_back(kHex[randombytes_uniform(16)]);
    }
    return id;
}

}  // namespace zelvan
