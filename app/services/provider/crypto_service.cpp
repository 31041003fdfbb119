#include "services/provider/crypto_service.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "core/errors.h"
#include "core/lang.h"
#include "services/store/store_keys.h"
#include "text/base64.h"
#include "text/file_path.h"
#include "text/text.h"

namespace zelvan {
namespace {

void requireSodium() {
    // Safe to call again; it only fails when no secure random source can be opened.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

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

// A JSON object from bytes that must be UTF-8; absent otherwise.
std::optional<Json> objectOf(std::string_view bytes) {
    const std::optional<std::string> text = text::decodeUtf8Strict(bytes);
    if (!text) {
        return std::nullopt;
    }
    std::optional<Json> value = json::parse(*text);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

CryptoService::CryptoService(SecureStore& store) : store_(store) {}

CryptoService::~CryptoService() {
    sodium_memzero(secretKey_.data(), secretKey_.size());
}

QCoro::Task<> CryptoService::init() {
    requireSodium();
    const std::optional<std::string> storedKey = co_await store_.read(store_keys::kDeviceSecretKey);
    if (storedKey) {
        const std::optional<std::string> key = base64::decode(text::trim(*storedKey));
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
        co_await store_.write(store_keys::kDeviceSecretKey, base64::encode(raw));
    }
    crypto_scalarmult_base(publicKey_.data(), secretKey_.data());

    std::optional<std::string> storedHwid = co_await store_.read(store_keys::kHwid);
    if (storedHwid) {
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

std::optional<Json> CryptoService::verifySigned(const Json& envelope, std::string_view verifyKey) {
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
    if (!payload || !sig || sig->size() != crypto_sign_BYTES) {
        return std::nullopt;
    }
    if (crypto_sign_verify_detached(bytesOf(*sig), bytesOf(*payload), payload->size(),
                                    bytesOf(verifyKey)) != 0) {
        return std::nullopt;
    }
    return objectOf(*payload);
}

Json CryptoService::openSealed(std::string_view text) const {
    return openSealed(
        text, std::string_view(reinterpret_cast<const char*>(publicKey_.data()), kKeyBytes),
        std::string_view(reinterpret_cast<const char*>(secretKey_.data()), kKeyBytes));
}

Json CryptoService::openSealed(std::string_view text, std::string_view publicKey,
                               std::string_view secretKey) {
    if (publicKey.size() != kKeyBytes || secretKey.size() != kKeyBytes || sodium_init() < 0) {
        throw std::invalid_argument("a key pair is 32 bytes each");
    }
    const std::optional<std::string> box = base64::decode(text::trim(text));
    if (!box || box->size() < crypto_box_SEALBYTES) {
        throw MessageError(tr("Запечатанная ссылка не читается", "The sealed link cannot be read"));
    }
    std::string opened(box->size() - crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(opened.data()), bytesOf(*box),
                             box->size(), bytesOf(publicKey), bytesOf(secretKey)) != 0) {
        throw MessageError(tr("Ссылка запечатана не для этого устройства",
                              "The link was sealed for another device"));
    }
    std::optional<Json> object = objectOf(opened);
    sodium_memzero(opened.data(), opened.size());
    if (!object) {
        throw MessageError(tr("Запечатанная ссылка не читается", "The sealed link cannot be read"));
    }
    return std::move(*object);
}

std::string CryptoService::domainHash(std::string_view host) {
    const std::string normal = text::toLower(text::trim(host));
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), bytesOf(normal), normal.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0f]);
    }
    return out;
}

std::string CryptoService::newHwid() {
    requireSodium();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < kHwidLength; ++i) {
        id.push_back(kHex[randombytes_uniform(16)]);
    }
    return id;
}

}  // namespace zelvan
