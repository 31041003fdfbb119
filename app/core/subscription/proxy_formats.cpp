/*
 * Converts one proxy entry of a sing-box or Clash document into a common ProxyFields record, and
 * writes such a record as a share link. Both readers take the same path: sort out the type, read
 * name and address, then credentials, transport and TLS, and answer Unsupported when the entry
 * needs something a link cannot carry. The small lookup helpers absorb missing members and loose
 * typing, so the readers need not check for them. shareLinkOf relies on the readers' conventions:
 * normalised protocol names, and optionals whose mere presence has a meaning.
 */
#include "core/subscription/proxy_formats.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "text/base64.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

using Kind = ProxyEntry::Kind;

// A text member; integers and true/false are taken in their text form (a YAML password may
// read as either), anything else is absent.
std::optional<std::string> textOf(const Json& object, std::string_view key) {
    const Json* value = json::present(object, key);
    if (value == nullptr ||
        !(value->is_string() || value->is_number_integer() || value->is_boolean())) {
        return std::nullopt;
    }
    return json::textForm(*value);
}

// Treats an empty text as absent, so that no empty parameter ends up in a link for it.
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
    std::optional<std::string> value = textOf(object, key);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

// An integer member, written as a number or as its text.
std::optional<std::int64_t> integerOf(const Json& object, std::string_view key) {
    const Json* value = json::present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // A number is tried first and then text, so 443 and " 443 " both give 443.
    if (std::optional<std::int64_t> number = json::asInt(*value)) {
        return number;
    }
    return value->is_string() ? text::parseInt(text::trim(value->get<std::string>()))
                              : std::nullopt;
}

// Only a real boolean true counts; the text "true" or the number 1 reads as off.
bool flagOf(const Json& object, std::string_view key) {
    const Json* value = json::present(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Falls back to one shared empty object, so callers can look up members of a missing or wrongly
// typed object and simply find nothing. Otherwise the reference points into the given object and
// lives no longer than it does.
const Json& objectOf(const Json& object, std::string_view key) {
    static const Json kEmpty = Json::object();
    const Json* value = json::present(object, key);
    return value != nullptr && value->is_object() ? *value : kEmpty;
}

std::vector<std::string> textListOf(const Json& object, std::string_view key) {
    std::vector<std::string> list;
    const Json* value = json::present(object, key);
    if (value == nullptr) {
        return list;
    }
    // A single text is taken as a comma-separated list: "h2,http/1.1" gives two items. In an
    // array, items that are not text are passed over.
    if (value->is_string()) {
        return text::split(value->get<std::string>(), ",");
    }
    if (value->is_array()) {
        for (const Json& item : *value) {
            if (item.is_string()) {
                list.push_back(item.get<std::string>());
            }
        }
    }
    return list;
}

// Compares letter for letter, so a caller that accepts any letter case has to lower the value
// first.
template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// The Host header of a "headers" object; Clash and sing-box both write it so.
std::optional<std::string> hostHeader(const Json& headers) {
    if (std::optional<std::string> host = nonEmptyText(headers, "Host")) {
        return host;
    }
    return nonEmptyText(headers, "host");
}

// An entry without an address to reach is no proxy at all, whatever its type says.
bool reachable(const ProxyFields& fields) {
    // A missing or unreadable port arrives as 0 and fails here, as does an empty server.
    return !fields.server.empty() && fields.port >= 1 && fields.port <= 65535;
}

ProxyEntry unsupported() {
    // For an entry that does name a proxy, but one that cannot be turned into a link. Entries that
    // are no usable proxy get a default ProxyEntry instead, so the two cases stay distinct for the
    // caller.
    return {Kind::Unsupported, {}};
}

// --- sing-box

// The transport object of an outbound; false when it names one the core has not.
bool readSingBoxTransport(const Json& transport, ProxyFields& fields) {
    const std::string type = textOf(transport, "type").value_or("");
    // No transport object or no type in it means plain TCP, and the network keeps the default of
    // ProxyFields.
    if (type.empty()) {
        return true;
    }
    if (type == "ws" || type == "httpupgrade") {
        fields.network = type;
        fields.path = nonEmptyText(transport, "path");
        // WebSocket has its host among the headers, while HTTP upgrade has a member of its own for
        // it.
        fields.host = type == "ws" ? hostHeader(objectOf(transport, "headers"))
                                   : nonEmptyText(transport, "host");
        return true;
    }
    if (type == "grpc") {
        fields.network = "grpc";
        fields.serviceName = nonEmptyText(transport, "service_name");
        return true;
    }
    return false;  // http (HTTP/2), quic
}

void readSingBoxTls(const Json& tls, ProxyFields& fields) {
    // With TLS off nothing below is read, so a leftover reality or utls block has no effect.
    if (!flagOf(tls, "enabled")) {
        return;
    }
    fields.tls = true;
    fields.serverName = nonEmptyText(tls, "server_name");
    fields.alpn = textListOf(tls, "alpn");
    const Json& utls = objectOf(tls, "utls");
    if (flagOf(utls, "enabled")) {
        fields.fingerprint = nonEmptyText(utls, "fingerprint");
    }
    const Json& reality = objectOf(tls, "reality");
    if (flagOf(reality, "enabled")) {
        // Set even when the key is missing, because streamParams recognises reality by publicKey
        // being present. Left absent, the link would say plain TLS instead.
        fields.publicKey = textOf(reality, "public_key").value_or("");
        fields.shortId = textOf(reality, "short_id").value_or("");
    }
}

// --- Clash

bool readClashTransport(const Json& proxy, ProxyFields& fields) {
    const std::string network = textOf(proxy, "network").value_or("tcp");
    // An empty network means the same as a missing one.
    if (network == "tcp" || network.empty()) {
        return true;
    }
    if (network == "ws" || network == "httpupgrade") {
        // Some panels name HTTP upgrade as a network of its own, with options under its name.
        const Json& options =
            objectOf(proxy, json::has(proxy, network + "-opts") ? network + "-opts" : "ws-opts");
        // Set first and possibly overruled below: "ws" with the upgrade flag on ends as
        // "httpupgrade", with the path and host already read from the same options.
        fields.network = network;
        fields.path = nonEmptyText(options, "path");
        fields.host = hostHeader(objectOf(options, "headers"));
        // mihomo's way of asking for HTTP upgrade rather than WebSocket.
        if (flagOf(options, "v2ray-http-upgrade")) {
            fields.network = "httpupgrade";
        }
        return true;
    }
    if (network == "grpc") {
        fields.network = "grpc";
        fields.serviceName = nonEmptyText(objectOf(proxy, "grpc-opts"), "grpc-service-name");
        return true;
    }
    return false;  // h2, http
}

void readClashTls(const Json& proxy, ProxyFields& fields, bool tlsByDefault) {
    // With tlsByDefault set, an explicit "tls: false" in the entry makes no difference.
    fields.tls = tlsByDefault || flagOf(proxy, "tls");
    if (!fields.tls) {
        return;
    }
    // "servername" wins, and "sni" is consulted only when it is missing or empty.
    fields.serverName = nonEmptyText(proxy, "servername");
    if (!fields.serverName) {
        fields.serverName = nonEmptyText(proxy, "sni");
    }
    fields.alpn = textListOf(proxy, "alpn");
    fields.fingerprint = nonEmptyText(proxy, "client-fingerprint");
    // Unlike sing-box there is no "enabled" flag here: the object being there is enough to mean
    // reality, even without a key in it.
    if (const Json* reality = json::present(proxy, "reality-opts");
        reality && reality->is_object()) {
        fields.publicKey = textOf(*reality, "public-key").value_or("");
        fields.shortId = textOf(*reality, "short-id").value_or("");
    }
}

// --- links

std::string hostPart(const std::string& server) {
    // A colon in the server means an IPv6 address, which needs brackets to keep its colons apart
    // from the one before the port: ::1 with port 443 becomes [::1]:443.
    return server.find(':') != std::string::npos ? "[" + server + "]" : server;
}

std::string userInfo(const std::string& secret) {
    // Encoded because a password may contain "@", "/" or "#", which would end this part of the
    // link too early.
    return uri::encodeComponent(secret);
}

using Params = uri::QueryItems;

std::string nameFragment(const std::string& name) {
    // A nameless entry gets no "#" at all rather than an empty fragment.
    return name.empty() ? "" : "#" + uri::encodeComponent(name);
}

// The transport and security parameters of a vless or trojan link.
Params streamParams(const ProxyFields& f) {
    Params params{{"type", f.network}};
    // Leaves an absent value out of the link altogether instead of writing an empty parameter.
    const auto add = [&params](const char* key, const std::optional<std::string>& value) {
        if (value) {
            params.emplace_back(key, *value);
        }
    };
    add("host", f.host);
    add("path", f.path);
    add("serviceName", f.serviceName);
    // Presence alone decides, so an empty key still counts. Reality is tested before TLS because
    // the readers set tls for reality entries as well.
    const bool reality = f.publicKey.has_value();
    params.emplace_back("security", reality ? "reality" : f.tls ? "tls" : "none");
    add("sni", f.serverName);
    add("fp", f.fingerprint);
    if (!f.alpn.empty()) {
        params.emplace_back("alpn", text::join(f.alpn, ","));
    }
    if (reality) {
        params.emplace_back("pbk", *f.publicKey);
        // Written even when empty, so a reality link carries both parameters.
        params.emplace_back("sid", f.shortId.value_or(""));
    }
    if (!f.flow.empty()) {
        params.emplace_back("flow", f.flow);
    }
    return params;
}

// Unlike the other links, everything sits inside one Base64 object: the name goes into "ps" rather
// than after a "#", and unset values are written as empty texts instead of being left out.
std::string vmessLink(const ProxyFields& f) {
    Json payload = Json::object();
    payload["v"] = "2";
    payload["ps"] = f.name;
    payload["add"] = f.server;
    // The port, like the alter id below, goes out as text: 443 becomes "443".
    payload["port"] = std::to_string(f.port);
    payload["id"] = f.secret;
    payload["aid"] = std::to_string(f.alterId);
    // An entry that names no cipher asks for "auto".
    payload["scy"] = f.method.empty() ? "auto" : f.method;
    payload["net"] = f.network;
    payload["type"] = "none";
    payload["host"] = f.host.value_or("");
    // VMess links carry a gRPC service name in "path".
    payload["path"] = f.network == "grpc" ? f.serviceName.value_or("") : f.path.value_or("");
    payload["tls"] = f.tls ? "tls" : "";
    payload["sni"] = f.serverName.value_or("");
    payload["alpn"] = text::join(f.alpn, ",");
    payload["fp"] = f.fingerprint.value_or("");
    return "vmess://" + base64::encode(json::compact(payload));
}

}  // namespace

ProxyEntry singBoxOutbound(const Json& outbound) {
    if (!outbound.is_object()) {
        return {};
    }
    // Outbounds that only direct or group traffic. They are not proxies, so they are passed over
    // and not reported as unsupported.
    static constexpr std::array<std::string_view, 5> kRoutes = {"direct", "block", "dns",
                                                                "selector", "urltest"};
    static constexpr std::array<std::string_view, 6> kSpoken = {
        "vless", "vmess", "trojan", "shadowsocks", "socks", "hysteria2"};
    const std::string type = textOf(outbound, "type").value_or("");
    if (type.empty() || isOneOf(type, kRoutes)) {
        return {};
    }
    // Tested before the address, so an unknown protocol is reported as unsupported even when its
    // entry has no server or port.
    if (!isOneOf(type, kSpoken)) {
        return unsupported();
    }
    ProxyFields f;
    // shareLinkOf compares with the short name "ss", so the sing-box spelling must be changed
    // here.
    f.protocol = type == "shadowsocks" ? "ss" : type;
    f.name = textOf(outbound, "tag").value_or("");
    f.server = textOf(outbound, "server").value_or("");
    f.port = integerOf(outbound, "server_port").value_or(0);
    if (!reachable(f)) {
        return {};
    }
    if (type == "vless" || type == "vmess") {
        f.secret = textOf(outbound, "uuid").value_or("");
        f.flow = textOf(outbound, "flow").value_or("");
        // What sing-box calls "security" is the VMess cipher, so it goes into method and later
        // becomes "scy" in the link.
        f.method = textOf(outbound, "security").value_or("");
        f.alterId = integerOf(outbound, "alter_id").value_or(0);
    } else if (type == "socks") {
        f.user = textOf(outbound, "username").value_or("");
        f.secret = textOf(outbound, "password").value_or("");
    } else {
        // Shared by trojan, shadowsocks and hysteria2; a protocol without a "method" member just
        // leaves it empty.
        f.secret = textOf(outbound, "password").value_or("");
        f.method = textOf(outbound, "method").value_or("");
    }
    // Shadowsocks plugins and socks versions other than 5 have no share-link form the core reads.
    if (json::has(outbound, "plugin") ||
        (type == "socks" && textOf(outbound, "version").value_or("5") != "5")) {
        // The version may be written as 5 or "5", since both read as the same text, and a missing
        // one counts as 5.
        return unsupported();
    }
    // The fields filled so far are dropped when the transport cannot be expressed, so no half-read
    // proxy gets out.
    if (!readSingBoxTransport(objectOf(outbound, "transport"), f)) {
        return unsupported();
    }
    readSingBoxTls(objectOf(outbound, "tls"), f);
    if (type == "hysteria2") {
        const Json& obfs = objectOf(outbound, "obfs");
        if (json::has(obfs, "type")) {
            if (textOf(obfs, "type") != "salamander") {
                return unsupported();
            }
            f.obfsPassword = textOf(obfs, "password").value_or("");
        }
    }
    return {Kind::Proxy, std::move(f)};
}

ProxyEntry clashProxy(const Json& proxy) {
    if (!proxy.is_object()) {
        return {};
    }
    static constexpr std::array<std::string_view, 4> kRoutes = {"direct", "reject", "dns", "pass"};
    static constexpr std::array<std::string_view, 6> kSpoken = {"vless", "vmess",  "trojan",
                                                                "ss",    "socks5", "hysteria2"};
    // Lowered because the type is accepted here in any letter case, whereas the sing-box reader
    // takes it as written.
    const std::string type = text::toLower(textOf(proxy, "type").value_or(""));
    if (type.empty() || isOneOf(type, kRoutes)) {
        return {};
    }
    if (!isOneOf(type, kSpoken)) {
        return unsupported();
    }
    ProxyFields f;
    // The only protocol renamed here: shareLinkOf knows it as "socks", while the other Clash names
    // already match.
    f.protocol = type == "socks5" ? "socks" : type;
    f.name = textOf(proxy, "name").value_or("");
    f.server = textOf(proxy, "server").value_or("");
    f.port = integerOf(proxy, "port").value_or(0);
    if (!reachable(f)) {
        return {};
    }
    if (type == "vless" || type == "vmess") {
        f.secret = textOf(proxy, "uuid").value_or("");
        f.flow = textOf(proxy, "flow").value_or("");
        // Clash calls the VMess cipher "cipher", the same member that holds the Shadowsocks
        // method.
        f.method = textOf(proxy, "cipher").value_or("");
        f.alterId = integerOf(proxy, "alterId").value_or(0);
    } else if (type == "ss") {
        f.method = textOf(proxy, "cipher").value_or("");
        f.secret = textOf(proxy, "password").value_or("");
    } else if (type == "socks5") {
        f.user = textOf(proxy, "username").value_or("");
        f.secret = textOf(proxy, "password").value_or("");
    } else {
        f.secret = textOf(proxy, "password").value_or("");
    }
    // Shadowsocks plugins and socks over TLS have no share-link form the core reads.
    if (json::has(proxy, "plugin") || (type == "socks5" && flagOf(proxy, "tls"))) {
        return unsupported();
    }
    if (!readClashTransport(proxy, f)) {
        return unsupported();
    }
    if (type != "ss" && type != "socks5") {
        // Trojan and Hysteria2 are always TLS.
        readClashTls(proxy, f, type == "trojan" || type == "hysteria2");
    }
    // Here "obfs" is the name itself, with the password in a member beside it, not a nested object
    // as in sing-box.
    if (type == "hysteria2" && json::has(proxy, "obfs")) {
        if (textOf(proxy, "obfs") != "salamander") {
            return unsupported();
        }
        f.obfsPassword = textOf(proxy, "obfs-password").value_or("");
    }
    return {Kind::Proxy, std::move(f)};
}

// Expects fields that a reader accepted: the address is not checked again, and a protocol that
// none of the branches names is used as the scheme as it stands.
std::string shareLinkOf(const ProxyFields& f) {
    const std::string address = hostPart(f.server) + ":" + std::to_string(f.port);
    const std::string name = nameFragment(f.name);
    if (f.protocol == "vmess") {
        return vmessLink(f);
    }
    if (f.protocol == "ss") {
        // Method and password are joined by a colon and encoded together, so characters such as
        // "@" in the password cannot be mistaken for the separators around them.
        return "ss://" + base64::encodeUrlSafe(f.method + ":" + f.secret, false) + "@" + address +
               name;
    }
    if (f.protocol == "socks") {
        // The whole part, with its "@", is left out when there are no credentials. A user without
        // a password still gives "user:" before encoding.
        const std::string credentials =
            f.user.empty() && f.secret.empty() ? "" : base64::encode(f.user + ":" + f.secret) + "@";
        return "socks://" + credentials + address + name;
    }
    if (f.protocol == "hysteria2") {
        Params params;
        if (f.serverName) {
            params.emplace_back("sni", *f.serverName);
        }
        if (!f.alpn.empty()) {
            params.emplace_back("alpn", text::join(f.alpn, ","));
        }
        if (f.obfsPassword) {
            params.emplace_back("obfs", "salamander");
            params.emplace_back("obfs-password", *f.obfsPassword);
        }
        return "hysteria2://" + userInfo(f.secret) + "@" + address + uri::queryText(params) + name;
    }
    Params params = streamParams(f);
    if (f.protocol == "vless") {
        // Only vless links carry this parameter, and it is put in front of those shared with
        // trojan.
        params.insert(params.begin(), {"encryption", "none"});
    }
    // No "?" is added here or in the hysteria2 link, so queryText has to supply it along with the
    // parameters. The name comes last because a fragment ends the link.
    return f.protocol + "://" + userInfo(f.secret) + "@" + address + uri::queryText(params) + name;
}

}  // namespace zelvan
