#include "core/engine/probe_log_text.h"

#include <array>
#include <stdexcept>

#include "text/json_util.h"

namespace zelvan {
namespace {

// Every key whose value is a credential. "pass" is the password of a SOCKS account.
constexpr std::array<std::string_view, 9> kSecretKeys = {
    "id",         "password",     "auth",      "publicKey", "shortId",
    "privateKey", "preSharedKey", "secretKey", "pass",
};

bool isSecret(std::string_view key) {
    for (std::string_view secret : kSecretKeys) {
        if (key == secret) {
            return true;
        }
    }
    return false;
}

void mask(Json& value) {
    if (value.is_object()) {
        for (auto& [key, item] : value.items()) {
            if (isSecret(key)) {
                item = "***";
            } else {
                mask(item);
            }
        }
    } else if (value.is_array()) {
        for (Json& item : value) {
            mask(item);
        }
    }
}

const Json& firstOutbound(const Json& config) {
    if (!config.is_object()) {
        throw std::runtime_error("configuration is not a JSON object");
    }
    const Json* outbounds = json::find(config, "outbounds");
    if (outbounds == nullptr || !outbounds->is_array() || outbounds->empty()) {
        throw std::runtime_error("no outbounds");
    }
    return outbounds->front();
}

std::string field(const Json& object, std::string_view key, const char* absent) {
    const Json* value = object.is_object() ? json::find(object, key) : nullptr;
    if (value == nullptr) {
        return absent;
    }
    return json::textForm(*value);
}

}  // namespace

std::string describeProbeConfig(std::string_view config) {
    try {
        const std::optional<Json> parsed = json::parse(config);
        if (!parsed) {
            throw std::runtime_error("invalid JSON");
        }
        const Json& outbound = firstOutbound(*parsed);
        const Json* stream = json::find(outbound, "streamSettings");
        const Json empty = Json::object();
        const Json& streamSettings = stream != nullptr && stream->is_object() ? *stream : empty;
        return "outbound=" + field(outbound, "protocol", "null") +
               " tag=" + field(outbound, "tag", "null") +
               " net=" + field(streamSettings, "network", "tcp") +
               " sec=" + field(streamSettings, "security", "none");
    } catch (const std::exception& e) {
        return std::string("не разобрал конфиг: ") + e.what();
    }
}

std::string maskedProbeConfig(std::string_view config) {
    try {
        const std::optional<Json> parsed = json::parse(config);
        if (!parsed) {
            return "";
        }
        Json outbound = firstOutbound(*parsed);
        mask(outbound);
        Json shown = Json::object();
        shown["outbound"] = std::move(outbound);
        const Json* dns = json::find(*parsed, "dns");
        shown["dns"] = dns != nullptr ? *dns : Json();
        return json::compact(shown);
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace zelvan
