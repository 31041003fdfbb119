#include "core/links/share_link.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "core/links/share_link_outbound.h"
#include "core/links/share_link_stream.h"
#include "core/links/share_link_vmess.h"
#include "text/base64.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

using share_link::failInvalidUrl;
using share_link::failUnsupported;
using share_link::failUnsupportedTransport;
using share_link::kUserLevel;
using share_link::nonEmpty;
using share_link::orNull;
using share_link::proxyOutbound;
using share_link::SecurityInput;
using share_link::serverAddress;
using share_link::TransportInput;

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The URI reader refuses a port that is not a number up to 65535; that gets its own message.
bool hasUnreadablePort(std::string_view link) {
    const std::size_t separator = link.find("://");
    if (separator == std::string_view::npos) {
        return false;
    }
    std::string_view authority = link.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::size_t colon = 0;
    if (authority.starts_with('[')) {
        colon = authority.find(']');
        if (colon == std::string_view::npos || ++colon >= authority.size() ||
            authority[colon] != ':') {
            return false;
        }
    } else {
        colon = authority.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
    }
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty()) {
        return false;
    }
    return !isDigits(port) || text::parseInt(port).value_or(65536) > 65535;
}

uri::Uri parseUrl(std::string_view link) {
    std::optional<uri::Uri> uri = uri::parse(link);
    if (!uri) {
        if (hasUnreadablePort(link)) {
            share_link::failPort();
        }
        failInvalidUrl();
    }
    return std::move(*uri);
}

// What Base64 credentials and the plain "method:key1:key2" of Shadowsocks 2022 are made of.
bool isCredentialChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '-' || c == '_' || c == '=' || c == ':';
}

// Standard-alphabet Base64 user info may hold "/", which would otherwise end the authority and
// leave the credentials in the path. Such user info runs up to the last "@" before the query.
uri::Uri parseWithBase64UserInfo(std::string_view link, std::string_view prefix) {
    const std::string_view rest = link.substr(prefix.size());
    const std::string_view head = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t at = head.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = head.substr(0, at);
        bool base64 = userInfo.find('/') != std::string_view::npos;
        for (const char c : userInfo) {
            base64 = base64 && isCredentialChar(c);
        }
        if (base64) {
            uri::Uri uri = parseUrl(std::string(prefix) + std::string(rest.substr(at + 1)));
            uri.userInfo = std::string(userInfo);
            return uri;
        }
    }
    return parseUrl(link);
}

// Credentials as the manual-entry form writes them: percent escapes decoded, anything that does
// not decode to UTF-8 kept as written.
std::optional<std::string> decodedUserInfo(const uri::Uri& uri) {
    if (!uri.userInfo) {
        return std::nullopt;
    }
    return uri::decodeComponent(*uri.userInfo).value_or(*uri.userInfo);
}

// A JSON object given as text; anything else counts as absent.
std::optional<Json> jsonObject(const std::optional<std::string>& text) {
    return text ? json::parseObject(*text) : std::nullopt;
}

// The decoded query of a link. Of several items with one name the first wins.
class Query {
public:
    explicit Query(const uri::Uri& uri) : items_(uri.queryItems()) {}

    bool empty() const { return items_.empty(); }

    std::optional<std::string> get(std::string_view name) const {
        for (const auto& [itemName, value] : items_) {
            if (itemName == name) {
                return value;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> nonEmptyValue(std::string_view name) const {
        return nonEmpty(get(name));
    }

    // The first of two names that has a non-empty value.
    std::optional<std::string> firstNonEmpty(std::string_view name,
                                             std::string_view fallback) const {
        if (auto value = nonEmptyValue(name)) {
            return value;
        }
        return nonEmptyValue(fallback);
    }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

TransportInput transportFrom(const Query& query) {
    TransportInput in;
    in.name = query.get("type").value_or("tcp");
    in.headerType = query.get("headerType");
    in.host = query.get("host");
    in.path = query.get("path");
    in.seed = query.get("seed");
    in.mode = query.get("mode");
    in.serviceName = query.get("serviceName");
    in.extra = jsonObject(query.get("extra"));
    return in;
}

struct SecurityDefaults {
    std::string security;
    std::optional<std::string> fingerprint;
    std::optional<std::string> realityValue;  // for pbk, sid and spx
};

SecurityInput securityFrom(const Query& query, const SecurityDefaults& defaults) {
    SecurityInput in;
    in.security = query.get("security").value_or(defaults.security);
    in.serverName = query.get("sni");
    in.fingerprint = query.get("fp");
    if (!in.fingerprint) {
        in.fingerprint = defaults.fingerprint;
    }
    in.alpn = query.nonEmptyValue("alpn");
    const auto reality = [&](std::string_view name) {
        std::optional<std::string> value = query.get(name);
        return value ? value : defaults.realityValue;
    };
    in.publicKey = reality("pbk");
    in.shortId = reality("sid");
    in.spiderX = reality("spx");
    in.pinnedPeerCertSha256 = query.firstNonEmpty("pcs", "pinSHA256");
    in.verifyPeerCertByName = query.nonEmptyValue("vcn");
    return in;
}

// Transport and security steps of a URL-form link.
Json linkStream(const Query& query, const SecurityDefaults& defaults) {
    Json stream = share_link::streamTemplate();
    const std::string serverName = share_link::applyTransport(stream, transportFrom(query));
    share_link::applySecurity(stream, securityFrom(query, defaults), serverName);
    return stream;
}

// The server of a URL-form link, checked: the core needs both.
std::string addressOf(const uri::Uri& uri) {
    return serverAddress(uri.host);
}

int portOf(const uri::Uri& uri) {
    return share_link::serverPort(uri.port ? std::optional<std::int64_t>(*uri.port) : std::nullopt);
}

Json textList(const std::string& text) {
    Json list = Json::array();
    for (std::string& piece : text::split(text, ",")) {
        list.push_back(std::move(piece));
    }
    return list;
}

Json vlessOutbound(const uri::Uri& uri) {
    const Query query(uri);
    share_link::requireCurrentFlow(query.get("flow"));
    Json user = Json::object();
    user["id"] = orNull(uri.userInfo);
    user["security"] = "auto";
    user["level"] = kUserLevel;
    user["encryption"] = query.get("encryption").value_or("none");
    user["flow"] = query.get("flow").value_or("");
    Json server = Json::object();
    server["address"] = addressOf(uri);
    server["port"] = portOf(uri);
    server["users"] = Json::array({std::move(user)});
    return proxyOutbound("vless", Json::object({{"vnext", Json::array({std::move(server)})}}),
                         linkStream(query, {"", std::nullopt, std::string()}));
}

Json trojanOutbound(const uri::Uri& uri) {
    const Query query(uri);
    share_link::requireCurrentFlow(query.get("flow"));
    Json server = Json::object();
    server["address"] = addressOf(uri);
    server["method"] = "chacha20-poly1305";
    server["ota"] = false;
    server["password"] = orNull(decodedUserInfo(uri));
    server["port"] = portOf(uri);
    server["level"] = kUserLevel;
    server["flow"] = query.get("flow").value_or("");

    Json stream = share_link::streamTemplate();
    // Without a query the transport stays plain TCP; security still defaults to TLS.
    const std::string serverName =
        query.empty() ? std::string() : share_link::applyTransport(stream, transportFrom(query));
    share_link::applySecurity(stream, securityFrom(query, {"tls", "randomized", std::nullopt}),
                              serverName);
    return proxyOutbound("trojan", Json::object({{"servers", Json::array({std::move(server)})}}),
                         std::move(stream));
}

std::pair<std::string, std::string> splitAtColon(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Base64 of UTF-8 text, padded or not, in either alphabet.
std::optional<std::string> base64Text(std::string_view text) {
    const std::optional<std::string> bytes = base64::decode(base64::padded(text));
    return bytes ? text::decodeUtf8Strict(*bytes) : std::nullopt;
}

// Method and password of a Shadowsocks link: Base64 of "method:password" (its "=" may be
// percent-escaped), or that text written plainly with percent escapes. A 2022 cipher's
// password may itself hold ":" ("key1:key2" for several keys); it stays whole.
std::pair<std::string, std::string> ssCredentials(const std::optional<std::string>& userInfo) {
    const std::pair<std::string, std::string> none{"none", ""};
    if (!userInfo || userInfo->empty()) {
        return none;
    }
    if (const auto decoded = base64Text(*userInfo)) {
        return splitAtColon(*decoded);
    }
    const std::string plain = uri::decodeComponent(*userInfo).value_or(*userInfo);
    if (const auto decoded = base64Text(plain)) {
        return splitAtColon(*decoded);
    }
    // Base64 never holds ":", so only the plain form does.
    if (plain.find(':') == std::string::npos) {
        return none;
    }
    return splitAtColon(plain);
}

// A SIP003 plugin value: "name;key=value;flag", with "\" escaping the next character.
class PluginOptions {
public:
    explicit PluginOptions(std::string_view text) {
        std::string key;
        std::string value;
        bool inValue = false;
        bool first = true;
        const auto finish = [&] {
            if (first) {
                name_ = text::trim(key);
                first = false;
            } else if (!key.empty()) {
                options_.emplace_back(std::move(key), std::move(value));
            }
            key.clear();
            value.clear();
            inValue = false;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\\' && i + 1 < text.size()) {
                c = text[++i];
            } else if (c == ';') {
                finish();
                continue;
            } else if (c == '=' && !inValue && !first) {
                inValue = true;
                continue;
            }
            (inValue ? value : key).push_back(c);
        }
        finish();
    }

    const std::string& name() const { return name_; }

    // The first option of that name; a flag without "=" has an empty value.
    std::optional<std::string> get(std::string_view key) const {
        for (const auto& [optionKey, value] : options_) {
            if (optionKey == key) {
                return value;
            }
        }
        return std::nullopt;
    }

private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> options_;
};

// The stream a Shadowsocks plugin stands for. The core has no plugins, but its own transports
// speak what simple-obfs in HTTP mode and v2ray-plugin in WebSocket mode speak; any other
// plugin is refused rather than left out, which would leave a server that never answers.
Json ssPluginStream(const PluginOptions& plugin, const std::string& address) {
    Json stream = share_link::streamTemplate();
    TransportInput transport;
    SecurityInput security;
    const std::string& name = plugin.name();
    if (name == "obfs-local" || name == "simple-obfs") {
        const std::string mode = plugin.get("obfs").value_or("");
        if (mode != "http") {
            failUnsupported("режим obfs «" + mode + "» плагина Shadowsocks не поддерживается",
                            "the Shadowsocks plugin's obfs mode \"" + mode + "\" is not supported");
        }
        transport.name = "tcp";
        transport.headerType = "http";
        // An HTTP request needs a Host; without one given, the server's own name is it.
        transport.host = nonEmpty(plugin.get("obfs-host")).value_or(address);
    } else if (name == "v2ray-plugin") {
        const std::string mode = plugin.get("mode").value_or("websocket");
        if (mode == "quic") {
            failUnsupportedTransport();
        }
        if (mode != "websocket") {
            failUnsupported("режим «" + mode + "» плагина Shadowsocks не поддерживается",
                            "the Shadowsocks plugin's mode \"" + mode + "\" is not supported");
        }
        transport.name = "ws";
        transport.host = plugin.get("host");
        transport.path = nonEmpty(plugin.get("path"));
        security.security = plugin.get("tls") ? "tls" : "";
    } else {
        failUnsupported("плагин Shadowsocks «" + name + "» не поддерживается",
                        "the Shadowsocks plugin \"" + name + "\" is not supported");
    }
    const std::string serverName = share_link::applyTransport(stream, transport);
    share_link::applySecurity(stream, security, serverName);
    return stream;
}

Json ssOutbound(const uri::Uri& uri) {
    const Query query(uri);
    auto [method, password] = ssCredentials(uri.userInfo);
    std::string address = addressOf(uri);
    const int port = portOf(uri);
    Json stream;
    if (const auto plugin = query.nonEmptyValue("plugin")) {
        stream = ssPluginStream(PluginOptions(*plugin), address);
    } else if (query.empty()) {
        stream = share_link::streamTemplate();
    } else {
        stream = linkStream(query, {"", std::nullopt, std::nullopt});
    }
    Json server = Json::object();
    server["address"] = std::move(address);
    server["method"] = std::move(method);
    server["ota"] = false;
    server["password"] = std::move(password);
    server["port"] = port;
    server["level"] = kUserLevel;
    return proxyOutbound("shadowsocks",
                         Json::object({{"servers", Json::array({std::move(server)})}}),
                         std::move(stream));
}

Json socksOutbound(const uri::Uri& uri) {
    Json user = Json::object();
    user["level"] = kUserLevel;
    if (uri.userInfo && !uri.userInfo->empty()) {
        // Base64 of "user:pass", padded or not; Base64 never holds ":", so user info with one
        // is the pair written plainly, percent-escaped.
        const std::optional<std::string> decoded =
            uri.userInfo->find(':') != std::string::npos
                ? uri::decodeComponent(*uri.userInfo).value_or(*uri.userInfo)
                : base64Text(*uri.userInfo);
        if (!decoded) {
            throw LinkError(LinkError::Kind::Format,
                            "данные пользователя socks — не Base64 текста UTF-8",
                            "socks user info is not Base64 of UTF-8 text");
        }
        const std::size_t colon = decoded->find(':');
        if (colon == std::string::npos) {
            throw LinkError(LinkError::Kind::Range, "в данных пользователя socks нет «:»",
                            "socks user info has no \":\"");
        }
        user["user"] = decoded->substr(0, colon);
        user["pass"] = decoded->substr(colon + 1);
    }
    Json server = Json::object();
    server["address"] = addressOf(uri);
    server["level"] = kUserLevel;
    server["method"] = "chacha20-poly1305";
    server["ota"] = false;
    server["password"] = "";
    server["port"] = portOf(uri);
    server["users"] = Json::array({std::move(user)});

    // This outbound's keys come in an order of their own.
    Json outbound = Json::object();
    json::reserve(outbound, 5);
    outbound["protocol"] = "socks";
    outbound["settings"] = Json::object({{"servers", Json::array({std::move(server)})}});
    outbound["streamSettings"] = share_link::streamTemplate();
    outbound["tag"] = "proxy";
    outbound["mux"] = Json::object({{"concurrency", 8}, {"enabled", false}});
    return outbound;
}

// The finalmask of a hysteria2 link: the "fm" object when given, which says it all, else the
// Salamander obfuscation that "obfs" and "obfs-password" ask for.
Json hysteriaFinalMask(const Query& query) {
    if (std::optional<Json> mask = jsonObject(query.get("fm"))) {
        return std::move(*mask);
    }
    const std::optional<std::string> obfs = query.nonEmptyValue("obfs");
    if (!obfs) {
        return Json();
    }
    if (*obfs != "salamander") {
        failUnsupported("маскировка hysteria2 «" + *obfs + "» не поддерживается",
                        "hysteria2 obfuscation \"" + *obfs + "\" is not supported");
    }
    Json salamander = Json::object();
    salamander["type"] = "salamander";
    salamander["settings"] = Json::object({{"password", query.get("obfs-password").value_or("")}});
    return Json::object({{"udp", Json::array({std::move(salamander)})}});
}

Json hysteria2Outbound(const uri::Uri& uri) {
    constexpr int kVersion = 2;
    const Query query(uri);
    Json settings = Json::object();
    settings["address"] = addressOf(uri);
    settings["port"] = portOf(uri);
    settings["version"] = kVersion;

    Json tls = Json::object();
    tls["serverName"] = orNull(query.nonEmptyValue("sni"));
    const std::optional<std::string> alpn = query.nonEmptyValue("alpn");
    tls["alpn"] = alpn ? textList(*alpn) : Json();
    tls["fingerprint"] = orNull(query.nonEmptyValue("fp"));
    tls["pinnedPeerCertSha256"] = orNull(query.firstNonEmpty("pcs", "pinSHA256"));
    tls["verifyPeerCertByName"] = orNull(query.nonEmptyValue("vcn"));

    std::optional<std::int64_t> idleTimeout;
    for (const char* name : {"udpIdleTimeout", "udp_idle_timeout"}) {
        if (const auto value = query.get(name); value && !idleTimeout) {
            idleTimeout = text::parseInt(*value);
        }
    }
    Json hysteria = Json::object();
    hysteria["version"] = kVersion;
    hysteria["auth"] = orNull(decodedUserInfo(uri));
    hysteria["udpIdleTimeout"] = idleTimeout ? Json(*idleTimeout) : Json();
    hysteria["masquerade"] = jsonObject(query.get("masquerade")).value_or(Json());

    Json stream = Json::object();
    json::reserve(stream, 5);
    stream["network"] = "hysteria";
    stream["security"] = query.get("security").value_or("tls");
    stream["tlsSettings"] = std::move(tls);
    stream["hysteriaSettings"] = std::move(hysteria);
    stream["finalmask"] = hysteriaFinalMask(query);

    Json outbound = Json::object();
    json::reserve(outbound, 5);
    outbound["tag"] = "proxy";
    outbound["protocol"] = "hysteria";
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = std::move(stream);
    outbound["mux"] = Json::object({{"enabled", false}});
    return outbound;
}

Json proxyFor(std::string_view link) {
    const std::size_t separator = link.find("://");
    if (separator == std::string_view::npos) {
        failInvalidUrl();
    }
    // The scheme picks the handler whatever its case; the handlers then want their prefix in
    // lower case, except hysteria's, which reads any case.
    const std::string scheme = text::toLower(link.substr(0, separator));
    const auto requirePrefix = [&](std::string_view prefix) {
        if (!link.starts_with(prefix)) {
            failInvalidUrl();
        }
    };
    if (scheme == "vless") {
        requirePrefix("vless://");
        return vlessOutbound(parseUrl(link));
    }
    if (scheme == "vmess") {
        requirePrefix("vmess://");
        return share_link::vmessOutbound(link.substr(separator + 3));
    }
    if (scheme == "trojan") {
        requirePrefix("trojan://");
        return trojanOutbound(parseUrl(link));
    }
    if (scheme == "ss") {
        requirePrefix("ss://");
        // Base64 of "method:password" and no server after it: the host would be that Base64.
        const std::string_view rest = link.substr(separator + 3);
        const std::string_view body = rest.substr(0, rest.find_first_of("?#"));
        if (const auto decoded = base64Text(body); decoded &&
                                                   body.find('@') == std::string_view::npos &&
                                                   decoded->find(':') != std::string::npos) {
            serverAddress("");
        }
        return ssOutbound(parseWithBase64UserInfo(link, "ss://"));
    }
    if (scheme == "socks") {
        requirePrefix("socks://");
        return socksOutbound(parseWithBase64UserInfo(link, "socks://"));
    }
    if (scheme == "hysteria" || scheme == "hy") {
        // Version 1: the current core speaks only version 2.
        failUnsupportedTransport();
    }
    if (scheme == "hysteria2" || scheme == "hy2") {
        return hysteria2Outbound(parseUrl(link));
    }
    failInvalidUrl();
}

// Everything of the full configuration but the proxy outbound, already pruned; built once.
const Json& fixedTemplate() {
    static const Json fixed = [] {
        Json config = Json::object();
        json::reserve(config, 5);

        Json log = Json::object();
        log["access"] = "";
        log["error"] = "";
        log["loglevel"] = "error";
        log["dnsLog"] = false;
        config["log"] = std::move(log);

        Json inbound = Json::object();
        inbound["tag"] = "in_proxy";
        inbound["port"] = 10807;
        inbound["protocol"] = "socks";
        inbound["listen"] = "127.0.0.1";
        inbound["settings"] =
            Json::object({{"auth", "noauth"}, {"udp", true}, {"userLevel", kUserLevel}});
        inbound["sniffing"] = Json::object({{"enabled", false}});
        config["inbounds"] = Json::array({std::move(inbound)});

        // The proxy outbound goes in front of these two.
        Json direct = Json::object();
        direct["tag"] = "direct";
        direct["protocol"] = "freedom";
        direct["streamSettings"] =
            Json::object({{"sockopt", Json::object({{"domainStrategy", "UseIP"}})}});
        Json blackhole = Json::object({{"tag", "blackhole"}, {"protocol", "blackhole"}});
        config["outbounds"] = Json::array({std::move(direct), std::move(blackhole)});

        config["dns"] = Json::object({{"servers", Json::array({"8.8.8.8", "8.8.4.4"})}});

        // Spelled "UseIp" here and "UseIP" in the direct outbound: both spellings are part of
        // the output.
        Json routing = Json::object();
        routing["domainStrategy"] = "UseIp";
        routing["rules"] = Json::array();
        routing["balancers"] = Json::array();
        config["routing"] = std::move(routing);

        json::prune(config);
        return config;
    }();
    return fixed;
}

}  // namespace

std::string normalizedShareLink(std::string_view link) {
    constexpr std::string_view kVmess = "vmess://";
    constexpr std::string_view kSs = "ss://";
    if (link.starts_with(kVmess)) {
        // The Base64 never holds "#": what follows it is a name some writers add.
        return std::string(link.substr(0, link.find('#')));
    }
    std::string text(link);
    // Links copied out of HTML keep "&amp;" between their query items.
    const std::size_t question = text.find('?');
    if (question != std::string::npos) {
        const std::size_t end = std::min(text.find('#', question), text.size());
        const std::string query = text.substr(question, end - question);
        if (query.find("&amp;") != std::string::npos) {
            text.replace(question, end - question, text::replaceAll(query, "&amp;", "&"));
        }
    }
    if (text.starts_with(kSs)) {
        // The older form: Base64 of "method:password@host:port" (the password may hold "@").
        const std::string_view rest = std::string_view(text).substr(kSs.size());
        const std::string_view body = rest.substr(0, rest.find_first_of("?#"));
        if (!body.empty() && body.find('@') == std::string_view::npos) {
            std::optional<std::string> decoded = base64Text(body);
            if (!decoded && body.find('%') != std::string_view::npos) {
                decoded = base64Text(uri::decodeComponent(body).value_or(""));
            }
            const std::size_t at = decoded ? decoded->rfind('@') : std::string::npos;
            if (at != std::string::npos) {
                return std::string(kSs) +
                       base64::encodeUrlSafe(decoded->substr(0, at), /*padded=*/false) + "@" +
                       decoded->substr(at + 1) + std::string(rest.substr(body.size()));
            }
        }
    }
    return text;
}

Json shareLinkOutbound(std::string_view link) {
    // Pruning is local to each value, so the proxy outbound is pruned alone (it always keeps
    // its tag and protocol) and placed into the pruned template.
    Json proxy = proxyFor(normalizedShareLink(link));
    json::prune(proxy);
    return proxy;
}

Json configAround(Json proxy) {
    Json config = fixedTemplate();
    auto& outbounds = config["outbounds"].get_ref<Json::array_t&>();
    outbounds.insert(outbounds.begin(), std::move(proxy));
    return config;
}

Json shareLinkConfig(std::string_view link) {
    return configAround(shareLinkOutbound(link));
}

std::string convertShareLink(std::string_view link) {
    return json::pretty(shareLinkConfig(link));
}

}  // namespace zelvan
