/*
 * Looks through a configuration for a proxy whose credentials or cipher the core would refuse, and
 * throws a LinkError at the first one. Only outbounds tagged "proxy" are examined, each by the
 * rule for its protocol. Fields are read by JSON pointer through textAt(), which gives an empty
 * string for a value that is absent or not text, so both cases fail in the same way.
 */
#include "core/links/core_acceptance.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "core/links/share_link.h"
#include "text/text.h"

namespace zelvan {
namespace {

constexpr std::array<std::string_view, 11> kShadowsocksCiphers = {
    "aes-128-gcm",
    "aes-256-gcm",
    "chacha20-poly1305",
    "chacha20-ietf-poly1305",
    "xchacha20-poly1305",
    "xchacha20-ietf-poly1305",
    "2022-blake3-aes-128-gcm",
    "2022-blake3-aes-256-gcm",
    "2022-blake3-chacha20-poly1305",
    "none",
    "plain",
};

bool isHex(char c) {
    // The cast matters: isxdigit() is undefined for a negative char, which a non-ASCII byte can
    // be.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// 32 hexadecimal digits, grouped 8-4-4-4-12 by dashes or not at all.
bool isUuid(std::string_view id) {
    if (id.size() == 32) {
        return std::all_of(id.begin(), id.end(), isHex);
    }
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        // The dashes follow the groups: the first is at 8, the next at 8 + 1 + 4 = 13, then 18 and
        // 23. With 32 digits that makes the 36 characters checked above.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !isHex(id[i])) {
            return false;
        }
    }
    return true;
}

// The core takes a UUID, or any other text of 1 to 30 bytes from which it derives one.
bool isUserId(std::string_view id) {
    // Lengths 1 to 30 pass with any content, 32 and 36 only in UUID form. An id of 31 bytes fits
    // neither rule and is refused.
    return (!id.empty() && id.size() <= 30) || isUuid(id);
}

std::string textAt(const Json& object, const char* pointer) {
    const Json::json_pointer at(pointer);
    // contains() has to come first, since at() on a constant object throws when the path does not
    // exist.
    return object.contains(at) && object.at(at).is_string() ? object.at(at).get<std::string>()
                                                            : std::string();
}

void requireUserId(const std::string& id) {
    if (!isUserId(id)) {
        throw LinkError(LinkError::Kind::InvalidArgument,
                        "идентификатор пользователя пуст или записан неверно",
                        "the user id is missing or malformed");
    }
}

void requirePassword(const std::string& password) {
    if (password.empty()) {
        throw LinkError(LinkError::Kind::InvalidArgument, "нет пароля", "the password is missing");
    }
}

void requireShadowsocks(const Json& outbound) {
    // Lowercased because the list is in lower case: "AES-256-GCM" is accepted as "aes-256-gcm".
    const std::string method = text::toLower(textAt(outbound, "/settings/servers/0/method"));
    if (std::find(kShadowsocksCiphers.begin(), kShadowsocksCiphers.end(), method) ==
        kShadowsocksCiphers.end()) {
        throw LinkError(LinkError::Kind::Unsupported, "ядро не знает шифр «" + method + "»",
                        "the core does not know the cipher \"" + method + "\"");
    }
    // These two methods do not encrypt, so a missing password is no reason to refuse them.
    if (method != "none" && method != "plain") {
        requirePassword(textAt(outbound, "/settings/servers/0/password"));
    }
}

}  // namespace

void requireCoreAccepts(const Json& config) {
    const Json* outbounds = json::present(config, "outbounds");
    // Without an array of outbounds there is nothing to check, and the configuration passes.
    if (outbounds == nullptr || !outbounds->is_array()) {
        return;
    }
    for (const Json& outbound : *outbounds) {
        if (textAt(outbound, "/tag") != "proxy") {
            continue;
        }
        const std::string protocol = textAt(outbound, "/protocol");
        // A protocol not named in this chain passes without a check of its credentials.
        if (protocol == "vless" || protocol == "vmess") {
            requireUserId(textAt(outbound, "/settings/vnext/0/users/0/id"));
        } else if (protocol == "trojan") {
            requirePassword(textAt(outbound, "/settings/servers/0/password"));
        } else if (protocol == "shadowsocks") {
            requireShadowsocks(outbound);
        }
    }
}

}  // namespace zelvan
