/*
 * Offers two ways to hide credentials, both driven by the key names isSecret knows.
 * maskedProbeConfig blanks values by key in a copy of the first outbound, while secretValues
 * gathers the strings under those keys from the whole configuration so that maskSecretValues can
 * strip them from free text. The list is meant to be collected once per configuration and passed
 * along with each line. Unreadable JSON gives a reason, an empty string or an empty list instead
 * of an exception.
 */
#include "core/engine/probe_log_text.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "text/json_util.h"

namespace zelvan {
namespace {

// Every key whose value is a credential. "pass" is the password of a SOCKS account; a
// transport's "path" (gRPC's "serviceName") often carries the seller's access token; mKCP's seed
// is its password, kept under "seed" or as the "value" of its mask.
constexpr std::array<std::string_view, 13> kSecretKeys = {
    "id",        "password", "auth", "publicKey", "shortId", "privateKey",  "preSharedKey",
    "secretKey", "pass",     "path", "seed",      "value",   "serviceName",
};

// Shorter values are left in lines: "/" or an empty short id would mask ordinary text.
constexpr std::size_t kShortestMaskedValue = 4;

// The comparison is exact and case-sensitive, so a key spelled "ID" is not matched by "id".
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
                // The whole value goes, whatever its type or length, so nothing below a secret key
                // is descended into.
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

void collectSecrets(const Json& value, std::vector<std::string>& found) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            // A secret key with a short string or a non-string value takes the other branch: an
            // object there is still searched for secret keys of its own, while a plain number or
            // string ends the recursion.
            if (isSecret(key) && item.is_string() &&
                item.get_ref<const std::string&>().size() >= kShortestMaskedValue) {
                found.push_back(item.get<std::string>());
            } else {
                collectSecrets(item, found);
            }
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            collectSecrets(item, found);
        }
    }
}

// Returns a reference into config, so the parsed document must outlive it. Both exceptions are
// caught by the callers here, and describeProbeConfig puts their text into its result.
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

// The fallback covers both a missing key and a value that is not an object.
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
        // A named empty object lets the conditional below yield a reference, so the stream
        // settings are not copied; reading from it gives the defaults "tcp" and "none".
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
        // A copy, because mask edits in place and parsed is const.
        Json outbound = firstOutbound(*parsed);
        mask(outbound);
        Json shown = Json::object();
        shown["outbound"] = std::move(outbound);
        const Json* dns = json::find(*parsed, "dns");
        // A default Json is null, so the "dns" key appears even when the configuration has none.
        shown["dns"] = dns != nullptr ? *dns : Json();
        return json::compact(shown);
    } catch (const std::exception&) {
        return "";
    }
}

std::vector<std::string> secretValues(std::string_view config) {
    std::vector<std::string> found;
    if (const std::optional<Json> parsed = json::parse(config)) {
        collectSecrets(*parsed, found);
    }
    // The longest first, so that a secret holding another is masked whole.
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Secrets are applied in the order given, and longer ones must come first: with "abcdef" before
// "abcd" the text "abcdef" becomes "***", the other way round it would leave "***ef".
std::string maskSecretValues(std::string line, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // The search resumes after the three asterisks just written, so the mask itself is not
        // scanned again.
        for (std::size_t at = line.find(secret); at != std::string::npos;
             at = line.find(secret, at + 3)) {
            line.replace(at, secret.size(), "***");
        }
    }
    return line;
}

}  // namespace zelvan
