/*
 * Turns the Base64 JSON payload of a vmess link into a proxy outbound. The payload is decoded and
 * parsed, its fields are sorted into transport input, security input and one user on one server,
 * and the shared stream steps and proxyOutbound assemble the result. Two kinds of reader set the
 * strictness: some fields must be JSON strings, others are taken as text from whatever type the
 * writer used. Failures leave as LinkError.
 */
#include "core/links/share_link_vmess.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "core/links/share_link.h"
#include "core/links/share_link_outbound.h"
#include "core/links/share_link_stream.h"
#include "text/base64.h"
#include "text/text.h"

namespace zelvan::share_link {
namespace {

[[noreturn]] void failType(std::string_view key) {
    throw LinkError(LinkError::Kind::Type,
                    "поле vmess «" + std::string(key) + "» отсутствует или не текст",
                    "vmess field \"" + std::string(key) + "\" is missing or not text");
}

// A field that must be text when given; null counts as absent.
std::optional<std::string> textField(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    // Reached only by a value that is present and not null, so a number or boolean here throws
    // while a missing field does not.
    if (!value->is_string()) {
        failType(key);
    }
    return value->get<std::string>();
}

// A field read as text whatever its JSON type; null counts as absent.
std::optional<std::string> looseField(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return json::textForm(*value);
}

// Text that is no integer looks the same as an absent field, so the caller's default covers both.
// The port must not be read this way.
std::optional<std::int64_t> intField(const Json& object, std::string_view key) {
    const std::optional<std::string> text = looseField(object, key);
    return text ? text::parseInt(*text) : std::nullopt;
}

// "port" as a number or its text; absent or empty means the default.
int port(const Json& object) {
    // Both "port": 8443 and "port": "8443" are read; "port": "" counts as absent and gives 443.
    const std::optional<std::string> text = nonEmpty(looseField(object, "port"));
    if (!text) {
        return serverPort(std::nullopt);
    }
    const std::optional<std::int64_t> number = text::parseInt(*text);
    // An unreadable port has to fail here: handed on as an empty optional, it would be taken for a
    // missing one and become 443.
    if (!number) {
        failPort();
    }
    return serverPort(number);
}

// The first of several keys with a non-empty value.
std::optional<std::string> firstNonEmptyField(const Json& object,
                                              std::initializer_list<std::string_view> keys) {
    // The order of keys is their priority, and a blank value does not stop the search.
    for (const std::string_view key : keys) {
        if (auto value = nonEmpty(looseField(object, key))) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

Json vmessOutbound(std::string_view payload) {
    // Each stage runs only if the one before it succeeded, so bad Base64, bad UTF-8, bad JSON and
    // JSON that is not an object all end in the same error.
    const std::optional<std::string> bytes = base64::decode(base64::padded(payload));
    const std::optional<std::string> decoded =
        bytes ? text::decodeUtf8Strict(*bytes) : std::nullopt;
    const std::optional<Json> parsed = decoded ? json::parse(*decoded) : std::nullopt;
    if (!parsed || !parsed->is_object()) {
        failInvalidUrl();
    }
    const Json& fields = *parsed;

    const std::optional<std::string> type = textField(fields, "type");
    const std::optional<std::string> host = textField(fields, "host");
    const std::optional<std::string> path = textField(fields, "path");
    TransportInput transport;
    // Writers leave "net" out for plain TCP.
    transport.name = textField(fields, "net").value_or("tcp");
    // One "type" field fills two inputs, and the transport picks the one it reads: "srtp" is a
    // header type for "kcp", "multi" the mode for "grpc".
    transport.headerType = type;
    transport.mode = type;
    transport.host = host;
    transport.path = path;
    // "path" is shared in the same way: a path for "ws", the seed for "kcp", the service name for
    // "grpc".
    transport.seed = path;
    transport.serviceName = path;

    SecurityInput security;
    security.security = textField(fields, "tls").value_or("");
    security.alpn = nonEmpty(textField(fields, "alpn"));
    security.fingerprint = nonEmpty(textField(fields, "fp"));
    // A blank "sni" must become absent, because applySecurity would use an empty name as given
    // instead of the transport's host.
    security.serverName = nonEmpty(looseField(fields, "sni"));
    security.pinnedPeerCertSha256 =
        firstNonEmptyField(fields, {"pcs", "pinSHA256", "pinnedPeerCertSha256"});
    security.verifyPeerCertByName = firstNonEmptyField(fields, {"vcn", "verifyPeerCertByName"});
    // REALITY as vless links carry it.
    security.publicKey = looseField(fields, "pbk").value_or("");
    security.shortId = looseField(fields, "sid").value_or("");
    security.spiderX = looseField(fields, "spx").value_or("");

    Json user = Json::object();
    user["id"] = looseField(fields, "id").value_or("");
    // A missing or unreadable "aid" becomes 0 instead of failing the link.
    user["alterId"] = intField(fields, "aid").value_or(0);
    user["security"] = nonEmpty(looseField(fields, "scy")).value_or("auto");
    user["level"] = kUserLevel;
    user["encryption"] = "";
    user["flow"] = "";
    Json server = Json::object();
    // A missing "add" is passed on as empty text, which serverAddress refuses with its own
    // message.
    server["address"] = serverAddress(textField(fields, "add").value_or(""));
    server["port"] = port(fields);
    server["users"] = Json::array({std::move(user)});

    Json stream = share_link::streamTemplate();
    // Must precede the security step, which needs the returned name as its fallback.
    const std::string serverName = share_link::applyTransport(stream, transport);
    share_link::applySecurity(stream, security, serverName);
    return proxyOutbound("vmess", Json::object({{"vnext", Json::array({std::move(server)})}}),
                         std::move(stream));
}

}  // namespace zelvan::share_link
