/*
 * Describes a server for display as a short label, a list of labelled rows or formatted
 * configuration text. The label and the rows both start from outbound, which builds or picks the
 * one proxy outbound worth describing, and then read its settings and stream settings through the
 * small lookup helpers. Those helpers answer with a null pointer or a fallback object when a part
 * is missing, so the matching rows are simply left out. What they return points into the outbound
 * found, which has to stay alive until the texts are copied.
 */
#include "core/describe/server_info.h"

#include <array>

#include "core/config/config_builder.h"
#include "core/lang.h"
#include "text/text.h"

namespace zelvan {
namespace {

using json::present;

// One shared object, so objectAt can return a reference that does not dangle when there is nothing
// to refer to.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// object[key] when it is an object; an empty object otherwise.
const Json& objectAt(const Json& object, std::string_view key) {
    // Callers can look up further keys in the result without checking it: stream settings written
    // as a string read like {}.
    const Json* value = present(object, key);
    return value != nullptr && value->is_object() ? *value : emptyObject();
}

// The first key that is present and not null.
const Json* firstPresent(const Json& object, std::string_view key, std::string_view otherKey) {
    const Json* value = present(object, key);
    return value != nullptr ? value : present(object, otherKey);
}

// A list becomes one line, so ["h2", "http/1.1"] reads "h2, http/1.1". An empty list gives empty
// text, which Rows drops.
std::string displayText(const Json& value) {
    if (!value.is_array()) {
        return json::textForm(value);
    }
    std::vector<std::string> pieces;
    for (const Json& element : value) {
        pieces.push_back(json::textForm(element));
    }
    return text::join(pieces, ", ");
}

// A missing protocol gives "", which protoName shows as "?".
std::string protocolOf(const Json& outbound) {
    const Json* protocol = present(outbound, "protocol");
    return protocol != nullptr ? json::textForm(*protocol) : std::string();
}

// Collects rows, skipping absent values and values whose text is empty.
class Rows {
public:
    // Takes a lookup result as it comes, null pointer included, so fields needs no check of its
    // own before each row.
    void add(std::string label, const Json* value) {
        if (value == nullptr || value->is_null()) {
            return;
        }
        std::string shown = displayText(*value);
        if (!shown.empty()) {
            rows_.emplace_back(std::move(label), std::move(shown));
        }
    }
    void add(std::string label, const std::string& value) {
        if (!value.empty()) {
            rows_.emplace_back(std::move(label), value);
        }
    }
    // Moves the rows out, so this is the last call on a collector.
    std::vector<ServerInfo::Row> take() { return std::move(rows_); }

private:
    std::vector<ServerInfo::Row> rows_;
};

// The first element of the first of vnext, servers, peers that is a non-empty list beginning
// with an object; the settings themselves when none is.
const Json& serverEntry(const Json& settings) {
    // The order of the keys decides when several are present. Settings without such a list, for
    // example {"address": "a", "port": 443}, are read as the server entry themselves.
    for (std::string_view key : {"vnext", "servers", "peers"}) {
        const Json* list = present(settings, key);
        if (list != nullptr && list->is_array() && !list->empty() && list->front().is_object()) {
            return list->front();
        }
    }
    return settings;
}

// Without a usable "users" list the server entry stands in for the user, so an id or password
// written directly on it is still found.
const Json& userEntry(const Json& server) {
    const Json* users = present(server, "users");
    if (users != nullptr && users->is_array() && !users->empty() && users->front().is_object()) {
        return users->front();
    }
    return server;
}

// Expects the name networkOf returns. The settings key may use that name, the name as written or
// an alias, and they are tried in that order.
const Json* transportOf(const Json& streamSettings, const std::string& network) {
    if (const Json* value = present(streamSettings, network + "Settings")) {
        return value;
    }
    // Matters when networkOf changed the name: "h2" is looked up as "httpSettings" first and as
    // "h2Settings" here.
    if (const Json* written = json::find(streamSettings, "network")) {
        if (const Json* value = present(streamSettings, json::textForm(*written) + "Settings")) {
            return value;
        }
    }
    // Reached when "network" says "tcp" or is missing while the settings use the other name,
    // "rawSettings".
    if (network == "tcp") {
        return present(streamSettings, "rawSettings");
    }
    if (network == "xhttp") {
        return present(streamSettings, "splithttpSettings");
    }
    return nullptr;
}

}  // namespace

std::optional<Json> ServerInfo::outbound(const ServerItem& item) {
    static constexpr std::array<std::string_view, 4> kHelperProtocols = {"freedom", "blackhole",
                                                                         "dns", "loopback"};
    // An exception thrown while building, such as ConfigError, ends as an empty result, so callers
    // have one kind of failure to handle.
    try {
        // A link's configuration leads with its proxy outbound: only that is built.
        if (!item.json && item.link) {
            return ConfigBuilder::linkOutbound(*item.link);
        }
        Json config = ConfigBuilder::base(item);
        // Only an object can be indexed by key. A missing "outbounds" is added as null to this
        // private copy and then fails the list test below.
        Json* outbounds = config.is_object() ? &config["outbounds"] : nullptr;
        if (outbounds == nullptr || !outbounds->is_array() || outbounds->empty()) {
            return std::nullopt;
        }
        // The configuration is ours alone: the outbound moves out of it instead of being copied.
        for (Json& candidate : *outbounds) {
            if (!candidate.is_object()) {
                continue;
            }
            const Json* protocol = json::find(candidate, "protocol");
            // An outbound whose protocol is missing or not a string does not count as a helper and
            // can be chosen. With "freedom" first and "vless" second, the second is returned.
            const bool helper = protocol != nullptr && protocol->is_string() &&
                                std::find(kHelperProtocols.begin(), kHelperProtocols.end(),
                                          protocol->get<std::string>()) != kHelperProtocols.end();
            if (!helper) {
                return std::move(candidate);
            }
        }
        // Reached when no object in the list qualified, for example with a lone "freedom"
        // outbound; the first entry is then described. Nothing was moved out before, because the
        // loop returns as soon as it moves.
        if (outbounds->front().is_object()) {
            return std::move(outbounds->front());
        }
    } catch (const std::exception&) {
        // A configuration that cannot be built has no outbound to describe.
    }
    return std::nullopt;
}

// The comparison ignores case; names without a special spelling are put in capitals, so "vless"
// becomes "VLESS".
std::string ServerInfo::protoName(std::string_view protocol) {
    const std::string lower = text::toLower(protocol);
    if (lower == "shadowsocks") {
        return "ShadowSocks";
    }
    if (lower == "wireguard") {
        return "WireGuard";
    }
    if (lower.empty()) {
        return "?";
    }
    return text::toUpper(protocol);
}

// Brings the different names of one transport to a single one, so the other methods compare
// against "tcp", "xhttp" or "http" only. A missing network counts as "tcp".
std::string ServerInfo::networkOf(const Json& streamSettings) {
    const Json* written = present(streamSettings, "network");
    const std::string network = text::toLower(written ? json::textForm(*written) : "tcp");
    if (network == "raw") {
        return "tcp";
    }
    if (network == "splithttp") {
        return "xhttp";
    }
    if (network == "h2") {
        return "http";
    }
    return network;
}

// A JSON server with protocol "vless", network "raw" and security "reality" gets "VLESS / TCP /
// REALITY | JSON". Security "none" or an empty one adds no part.
std::string ServerInfo::labelOf(const ServerItem& item) {
    const std::optional<Json> found = outbound(item);
    // With no outbound to read, a JSON server is just called "JSON" and a link falls back to the
    // item's own protocol name.
    if (!found) {
        return item.json ? "JSON" : text::toUpper(item.protocol());
    }
    const Json& stream = objectAt(*found, "streamSettings");
    const Json* securityValue = present(stream, "security");
    const std::string security =
        text::toLower(securityValue ? json::textForm(*securityValue) : "none");
    std::vector<std::string> parts = {protoName(protocolOf(*found)),
                                      text::toUpper(networkOf(stream))};
    if (!security.empty() && security != "none") {
        parts.push_back(text::toUpper(security));
    }
    return text::join(parts, " / ") + (item.json ? " | JSON" : "");
}

const std::string& ServerInfo::label(const ServerItem& item) {
    // labelOf builds a whole outbound, so its result is kept in the item after the first call. The
    // returned reference points into that cache and is valid only while the cached value stays in
    // place.
    if (!item.labelCache) {
        item.labelCache = labelOf(item);
    }
    return *item.labelCache;
}

std::string ServerInfo::subtitle(const ServerItem& item) {
    // An empty description counts as none.
    if (item.description && !item.description->empty()) {
        return *item.description;
    }
    return label(item);
}

// The order of the add calls is the order on display. Rows stores copies of the texts, so the
// result does not depend on the outbound once the function returns.
std::vector<ServerInfo::Row> ServerInfo::fields(const ServerItem& item) {
    const std::optional<Json> found = outbound(item);
    if (!found) {
        return {};
    }
    const Json& settings = objectAt(*found, "settings");
    const Json& server = serverEntry(settings);
    const Json& user = userEntry(server);
    const Json& stream = objectAt(*found, "streamSettings");
    const std::string network = networkOf(stream);

    Rows rows;
    rows.add(tr("Протокол", "Protocol"), protoName(protocolOf(*found)));
    rows.add(tr("Адрес", "Address"), firstPresent(server, "address", "endpoint"));
    rows.add(tr("Порт", "Port"), present(server, "port"));
    rows.add("UUID", present(user, "id"));
    // The user's value goes before the server's. When userEntry fell back to the server, both
    // lookups read the same object.
    rows.add(tr("Пароль", "Password"),
             present(user, "password") ? present(user, "password") : present(server, "password"));
    rows.add(tr("Метод", "Method"),
             present(user, "method") ? present(user, "method") : present(server, "method"));
    rows.add("Flow", present(user, "flow"));
    // Without "encryption" the user's "security" is taken as the cipher, unless it is "auto".
    // "aes-128-gcm" therefore gets a row, while "auto" and "none" get none.
    const Json* encryption = present(user, "encryption");
    if (encryption == nullptr) {
        const Json* cipher = present(user, "security");
        encryption = cipher != nullptr && json::textForm(*cipher) != "auto" ? cipher : nullptr;
    }
    if (encryption != nullptr && json::textForm(*encryption) != "none") {
        rows.add(tr("Шифрование", "Encryption"), encryption);
    }
    rows.add(tr("Транспорт", "Transport"), text::toUpper(network));

    // A transport entry that is not an object has nothing to show.
    if (const Json* transport = transportOf(stream, network); transport && transport->is_object()) {
        // A host set directly on the transport goes before the "Host" entry among its headers.
        const Json* host = present(*transport, "host");
        if (host == nullptr) {
            host = present(objectAt(*transport, "headers"), "Host");
        }
        rows.add("Host", host);
        rows.add("Path", present(*transport, "path"));
        rows.add("Service name", present(*transport, "serviceName"));
        rows.add("Mode", present(*transport, "mode"));
        const Json* headerType = present(objectAt(*transport, "header"), "type");
        if (headerType != nullptr && json::textForm(*headerType) != "none") {
            rows.add(tr("Тип заголовка", "Header type"), headerType);
        }
        if (network == "hysteria") {
            rows.add(tr("Пароль", "Password"), present(*transport, "auth"));
            rows.add("Up", present(*transport, "up"));
            rows.add("Down", present(*transport, "down"));
        }
    }

    const Json* securityValue = present(stream, "security");
    const std::string security = securityValue ? json::textForm(*securityValue) : "none";
    // Without transport security there are no certificate or key rows to add, so the list ends
    // here.
    if (security.empty() || security == "none") {
        return rows.take();
    }
    // The settings key is built from the security name: "tls" leads to "tlsSettings" and "reality"
    // to "realitySettings".
    const Json& tls = objectAt(stream, security + "Settings");
    rows.add(tr("Безопасность", "Security"), text::toUpper(security));
    rows.add("SNI", present(tls, "serverName"));
    rows.add("ALPN", present(tls, "alpn"));
    rows.add("Fingerprint", present(tls, "fingerprint"));
    rows.add("Public key", firstPresent(tls, "publicKey", "password"));
    rows.add("Short ID", present(tls, "shortId"));
    rows.add("SpiderX", present(tls, "spiderX"));
    // Only the JSON value true adds this row; false or the text "true" does not.
    if (const Json* insecure = json::find(tls, "allowInsecure"); insecure && *insecure == true) {
        rows.add(tr("Без проверки сертификата", "Allow insecure"), tr("да", "yes"));
    }
    rows.add("Pinned certificate",
             firstPresent(tls, "pinnedPeerCertificateChainSha256", "pinnedPeerCertSha256"));
    return rows.take();
}

std::string ServerInfo::prettyJson(const ServerItem& item) {
    try {
        // A JSON server is shown from its stored text, not from base(). Text that does not parse
        // is returned unchanged, so the user still sees what is stored.
        if (item.json) {
            if (std::optional<Json> parsed = json::parse(*item.json)) {
                return json::pretty(*parsed);
            }
            return *item.json;
        }
        return json::pretty(ConfigBuilder::base(item));
    } catch (const std::exception&) {
        // A link that cannot be converted has no stored JSON to fall back on and gives empty text.
        return item.json.value_or("");
    }
}

}  // namespace zelvan
