#include "core/config/config_builder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/links/share_link.h"
#include "text/base64.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

using json::present;

constexpr std::string_view kProxy = "proxy";
constexpr std::string_view kDirect = "direct";
constexpr std::string_view kBlock = "block";
constexpr std::string_view kFragment = "fragment";
// The outbounds that take the user's rules in a seller's configuration (see applySettings).
constexpr std::string_view kOwnDirect = "zelvan-direct";
constexpr std::string_view kOwnBlock = "zelvan-block";

[[noreturn]] void fail(const std::string& message) {
    throw ConfigError(message);
}

void requireObject(const Json& config) {
    if (!config.is_object()) {
        fail("the configuration must be a JSON object");
    }
}

// Absent, null, or a value whose text form is "" (only the empty string has that form).
bool absentOrEmpty(const Json* value) {
    return value == nullptr || value->is_null() ||
           (value->is_string() && value->get_ref<const std::string&>().empty());
}

std::string textOr(const Json& object, std::string_view key, std::string_view fallback) {
    const Json* value = present(object, key);
    return value != nullptr ? json::textForm(*value) : std::string(fallback);
}

bool hasTag(const Json& outbound, std::string_view tag) {
    const Json* value = json::find(outbound, "tag");
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == tag;
}

// The member `key` of `object` as an object to edit in place: created empty when absent, a null
// replaced in its place, any other non-object refused with `error`.
Json& objectSlot(Json& object, std::string_view key, const char* error) {
    Json& slot = object[std::string(key)];
    if (slot.is_null()) {
        slot = Json::object();
    } else if (!slot.is_object()) {
        fail(error);
    }
    return slot;
}

// A copy of object[key] when it is an object, an empty object when absent or null.
Json objectCopy(const Json& object, std::string_view key, const char* error) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return Json::object();
    }
    if (!value->is_object()) {
        fail(error);
    }
    return *value;
}

// The configuration's outbounds, or nullptr when absent or null.
Json* outboundList(Json& config) {
    Json* outbounds = present(config, "outbounds");
    if (outbounds != nullptr && !outbounds->is_array()) {
        fail("\"outbounds\" must be a list");
    }
    return outbounds;
}

// The first outbound when the outbounds are a non-empty list starting with an object. The
// repair steps of link configurations use it and never raise: odd shapes just end the step.
Json* firstOutbound(Json& config) {
    Json* outbounds = present(config, "outbounds");
    if (outbounds == nullptr || !outbounds->is_array() || outbounds->empty() ||
        !(*outbounds)[0].is_object()) {
        return nullptr;
    }
    return &(*outbounds)[0];
}

Json domainRule(const std::vector<std::string>& domains, std::string_view tag) {
    return Json{{"type", "field"}, {"domain", domains}, {"outboundTag", tag}};
}

Json directOutbound(std::string_view tag = kDirect) {
    return Json{{"tag", tag}, {"protocol", "freedom"}, {"settings", Json::object()}};
}

Json blockOutbound(std::string_view tag = kBlock) {
    return Json{{"tag", tag}, {"protocol", "blackhole"}, {"settings", Json::object()}};
}

// `base`, or `base` with the first number from 2 up that makes it a tag no outbound has.
std::string unclaimedTag(const Json& outbounds, std::string_view base) {
    std::string tag(base);
    for (int n = 2; std::any_of(outbounds.begin(), outbounds.end(),
                                [&tag](const Json& outbound) { return hasTag(outbound, tag); });
         ++n) {
        tag = std::string(base) + "-" + std::to_string(n);
    }
    return tag;
}

// Whether `tag` is `base` or `base` with a number added by unclaimedTag.
bool isTagOf(std::string_view tag, std::string_view base) {
    if (!tag.starts_with(base)) {
        return false;
    }
    const std::string_view rest = tag.substr(base.size());
    return rest.empty() ||
           (rest.size() > 1 && rest[0] == '-' &&
            std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

Json fragmentOutbound(const AppSettings& settings) {
    auto orDefault = [](const std::string& value, std::string_view fallback) {
        return value.empty() ? std::string(fallback) : value;
    };
    Json fragment{{"packets", orDefault(settings.fragmentPackets, "tlshello")},
                  {"length", orDefault(settings.fragmentLength, "100-200")},
                  {"interval", orDefault(settings.fragmentInterval, "10-20")}};
    return Json{{"tag", kFragment},
                {"protocol", "freedom"},
                {"settings", {{"fragment", std::move(fragment)}}},
                {"streamSettings", {{"sockopt", {{"tcpNoDelay", true}}}}}};
}

// Whether the first user of the first vnext entry names a flow. Checks the types on the way
// whatever the settings say, so a damaged configuration fails the same way every time.
bool firstUserHasFlow(const Json& outbound) {
    const Json* settings = present(outbound, "settings");
    if (settings == nullptr) {
        return false;
    }
    if (!settings->is_object()) {
        fail("\"settings\" of the first outbound must be an object");
    }
    const Json* vnext = present(*settings, "vnext");
    if (vnext == nullptr) {
        return false;
    }
    if (!vnext->is_array()) {
        fail("\"settings.vnext\" of the first outbound must be a list");
    }
    if (vnext->empty()) {
        return false;
    }
    const Json& entry = vnext->front();
    if (!entry.is_object()) {
        fail("the first \"settings.vnext\" entry of the first outbound must be an object");
    }
    const Json* users = present(entry, "users");
    if (users == nullptr) {
        return false;
    }
    if (!users->is_array()) {
        fail("\"users\" of the first \"settings.vnext\" entry must be a list");
    }
    if (users->empty()) {
        return false;
    }
    const Json& user = users->front();
    if (!user.is_object()) {
        fail("the first user of the first \"settings.vnext\" entry must be an object");
    }
    return !absentOrEmpty(json::find(user, "flow"));
}

// The parameters of a share link that the repair steps read: the JSON body of a vmess link,
// the query of any other link.
class LinkParameters {
public:
    // Absent when the link cannot be read; the step then leaves the configuration alone.
    static std::optional<LinkParameters> read(std::string_view link) {
        constexpr std::string_view kVmess = "vmess://";
        LinkParameters params;
        if (link.starts_with(kVmess)) {
            const std::string body = base64::padded(text::trim(link.substr(kVmess.size())));
            const std::optional<std::string> bytes = base64::decode(body);
            if (!bytes) {
                return std::nullopt;
            }
            const std::optional<std::string> utf8 = text::decodeUtf8Strict(*bytes);
            if (!utf8) {
                return std::nullopt;
            }
            std::optional<Json> object = json::parse(*utf8);
            if (!object || !object->is_object()) {
                return std::nullopt;
            }
            params.vmess_ = std::move(*object);
            return params;
        }
        params.uri_ = uri::parse(link);
        if (!params.uri_) {
            return std::nullopt;
        }
        return params;
    }

    // The vmess key's value as text, or the first query parameter of that name.
    std::optional<std::string> get(std::string_view vmessKey, std::string_view queryName) const {
        if (uri_) {
            return uri_->queryParameter(queryName);
        }
        const Json* value = present(vmess_, vmessKey);
        if (value == nullptr) {
            return std::nullopt;
        }
        return json::textForm(*value);
    }

private:
    Json vmess_;
    std::optional<uri::Uri> uri_;
};

bool isDottedQuad(std::string_view text) {
    int groups = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
            ++digits;
        }
        if (digits < 1 || digits > 3) {
            return false;
        }
        ++groups;
        if (pos == text.size()) {
            return groups == 4;
        }
        if (text[pos] != '.' || groups == 4) {
            return false;
        }
        ++pos;
    }
}

constexpr std::array<std::string_view, 49> kTunRoutes = {
    "0.0.0.0/5",      "8.0.0.0/7",      "11.0.0.0/8",     "12.0.0.0/6",     "16.0.0.0/4",
    "32.0.0.0/3",     "64.0.0.0/3",     "96.0.0.0/6",     "100.0.0.0/10",   "100.128.0.0/9",
    "101.0.0.0/8",    "102.0.0.0/7",    "104.0.0.0/5",    "112.0.0.0/5",    "120.0.0.0/6",
    "124.0.0.0/7",    "126.0.0.0/8",    "128.0.0.0/3",    "160.0.0.0/5",    "168.0.0.0/8",
    "169.0.0.0/9",    "169.128.0.0/10", "169.192.0.0/11", "169.224.0.0/12", "169.240.0.0/13",
    "169.248.0.0/14", "169.252.0.0/15", "169.255.0.0/16", "170.0.0.0/7",    "172.0.0.0/12",
    "172.32.0.0/11",  "172.64.0.0/10",  "172.128.0.0/9",  "173.0.0.0/8",    "174.0.0.0/7",
    "176.0.0.0/4",    "192.0.0.0/9",    "192.128.0.0/11", "192.160.0.0/13", "192.169.0.0/16",
    "192.170.0.0/15", "192.172.0.0/14", "192.176.0.0/12", "192.192.0.0/10", "193.0.0.0/8",
    "194.0.0.0/7",    "196.0.0.0/6",    "200.0.0.0/5",    "208.0.0.0/4",
};

// IPv6 goes into the tunnel too: the global unicast space is one prefix, and what lies outside
// it (link-local, multicast, unique local) stays on the LAN like the private IPv4 ranges.
constexpr std::string_view kTunRoute6 = "2000::/3";
// The tunnel's own addresses: IPv4 and a unique local IPv6 network of ours.
constexpr std::string_view kTunGateway4 = "10.168.73.1/30";
constexpr std::string_view kTunGateway6 = "fd7a:656c:7661::1/126";

Json sniffing(std::initializer_list<std::string_view> protocols) {
    Json destOverride = Json::array();
    for (std::string_view protocol : protocols) {
        destOverride.push_back(protocol);
    }
    return Json{{"enabled", true}, {"destOverride", std::move(destOverride)}};
}

Json tunInbound(const AppSettings& settings) {
    Json routes = Json::array();
    for (std::string_view route : kTunRoutes) {
        routes.push_back(route);
    }
    // Every IP mode routes IPv6 here: with IPv4 only, the tunnel drops it (see
    // forWindowsTun) rather than letting it go around the tunnel in the clear.
    routes.push_back(kTunRoute6);
    Json tunSettings{{"name", kTunnelInterface},
                     {"desc", "Zelvan VPN"},
                     {"mtu", settings.mtuSafe()},
                     {"gateway", Json::array({kTunGateway4, kTunGateway6})},
                     {"dns", settings.dnsList()},
                     {"autoSystemRoutingTable", std::move(routes)},
                     {"autoOutboundsInterface", "auto"},
                     {"autoSystemWfpBlockLeak", Json::array({"dns", "misconfigtun"})}};
    return Json{{"tag", "tun"},
                {"protocol", "tun"},
                {"settings", std::move(tunSettings)},
                {"sniffing", sniffing({"http", "tls", "quic"})}};
}

// A seller's configuration may open ways into this machine and its network besides ours: a
// reverse bridge or portal, the core's API. They go, and so does every rule's mention of an
// entry point that is not one of ours (the inbounds are ours alone); a rule left without one
// goes too.
void dropForeignEntryPoints(Json& config, std::initializer_list<std::string_view> ours) {
    config.erase("reverse");
    config.erase("api");
    Json* routing = present(config, "routing");
    Json* rules = routing != nullptr && routing->is_object() ? present(*routing, "rules") : nullptr;
    if (rules == nullptr || !rules->is_array()) {
        return;
    }
    auto isOurs = [&ours](const Json& tag) {
        return tag.is_string() &&
               std::find(ours.begin(), ours.end(), tag.get_ref<const std::string&>()) != ours.end();
    };
    Json kept = Json::array();
    for (Json& rule : *rules) {
        Json* tags = rule.is_object() ? present(rule, "inboundTag") : nullptr;
        if (tags != nullptr) {
            Json own = Json::array();
            for (const Json& tag : tags->is_array() ? *tags : Json::array({*tags})) {
                if (isOurs(tag)) {
                    own.push_back(tag);
                }
            }
            if (own.empty()) {
                continue;
            }
            *tags = std::move(own);
        }
        kept.push_back(std::move(rule));
    }
    *rules = std::move(kept);
}

// A probe runs one exchange through the first outbound. What else a seller's configuration may
// start goes: a metrics server (with debugging pages, on any address it names), observers that
// send their own traffic through the outbounds, a fake DNS pool, counters and their policy.
void dropProbeServices(Json& config) {
    for (const char* key :
         {"metrics", "observatory", "burstObservatory", "fakedns", "stats", "policy"}) {
        config.erase(key);
    }
}

}  // namespace

const std::array<std::string_view, 49>& ConfigBuilder::tunRoutes() {
    return kTunRoutes;
}

Json ConfigBuilder::base(const ServerItem& server) {
    if (server.json) {
        std::optional<Json> config = json::parse(*server.json);
        if (!config) {
            fail("the server's configuration is not readable JSON");
        }
        if (!config->is_object()) {
            fail("the server's configuration must be a JSON object");
        }
        return std::move(*config);
    }
    if (!server.link) {
        fail("the server has neither a configuration nor a link");
    }
    return configAround(linkOutbound(*server.link));
}

Json ConfigBuilder::linkOutbound(std::string_view link) {
    // The repairs edit the first outbound of a configuration and nothing else: they work on one
    // that holds the outbound alone.
    Json holder = Json::object();
    Json& outbounds = holder["outbounds"] = Json::array();
    outbounds.push_back(shareLinkOutbound(link));
    // The repairs read the link's parameters as the converter did.
    const std::string normalized = normalizedShareLink(link);
    fixHttpUpgrade(holder, normalized);
    applyFinalMask(holder, normalized);
    fixLinkStream(holder);
    return std::move(outbounds[0]);
}

void ConfigBuilder::fixHttpUpgrade(Json& config, std::string_view link) {
    const std::optional<LinkParameters> params = LinkParameters::read(link);
    if (!params || params->get("net", "type") != "httpupgrade") {
        return;
    }
    const std::optional<std::string> host = params->get("host", "host");
    const std::optional<std::string> path = params->get("path", "path");
    const std::optional<std::string> serverName = params->get("sni", "sni");
    Json* outbound = firstOutbound(config);
    if (outbound == nullptr) {
        return;
    }
    Json stream = Json::object();
    if (const Json* current = present(*outbound, "streamSettings")) {
        if (!current->is_object()) {
            return;
        }
        stream = *current;
    }
    stream["network"] = "httpupgrade";
    stream["httpupgradeSettings"] =
        Json{{"host", host.value_or("")}, {"path", path && !path->empty() ? *path : "/"}};
    for (const char* key : {"tcpSettings", "wsSettings", "httpSettings", "grpcSettings"}) {
        stream.erase(key);
    }
    Json* tls = present(stream, "tlsSettings");
    if (tls != nullptr && tls->is_object() && absentOrEmpty(json::find(*tls, "serverName"))) {
        std::string name;
        if (serverName && !serverName->empty()) {
            name = *serverName;
        } else if (host) {
            name = *host;
        }
        (*tls)["serverName"] = std::move(name);
    }
    (*outbound)["streamSettings"] = std::move(stream);
}

void ConfigBuilder::applyFinalMask(Json& config, std::string_view link) {
    const std::optional<LinkParameters> params = LinkParameters::read(link);
    if (!params) {
        return;
    }
    const std::optional<std::string> mask = params->get("fm", "fm");
    if (!mask || mask->empty()) {
        return;
    }
    std::optional<Json> decoded = json::parse(*mask);
    if (!decoded || !decoded->is_object() || decoded->empty()) {
        return;
    }
    Json* outbound = firstOutbound(config);
    if (outbound == nullptr) {
        return;
    }
    Json& stream = (*outbound)["streamSettings"];
    if (stream.is_null()) {
        stream = Json::object();
    } else if (!stream.is_object()) {
        return;
    }
    if (present(stream, "finalmask") == nullptr) {
        stream["finalmask"] = std::move(*decoded);
    }
}

void ConfigBuilder::fixLinkStream(Json& config) {
    Json* outbound = firstOutbound(config);
    if (outbound == nullptr) {
        return;
    }
    Json* streamSettings = present(*outbound, "streamSettings");
    if (streamSettings == nullptr || !streamSettings->is_object()) {
        return;
    }
    Json& stream = *streamSettings;
    const std::string network = textOr(stream, "network", "tcp");
    if (network == "hysteria" || network == "kcp" || network == "quic") {
        return;
    }

    std::string host;
    if (Json* ws = present(stream, "wsSettings"); ws != nullptr && ws->is_object()) {
        Json& path = (*ws)["path"];
        if (path.is_array()) {
            path = path.empty() ? Json("/") : Json(json::textForm(path.front()));
        }
        if (absentOrEmpty(&path)) {
            path = "/";
        }
        if (Json* headers = present(*ws, "headers"); headers != nullptr && headers->is_object()) {
            const Json* found = present(*headers, "Host");
            if (found == nullptr) {
                found = present(*headers, "host");
            }
            // Copied out first: adding "host" to wsSettings may move the headers object.
            const Json headerHost = found != nullptr ? *found : Json();
            headers->erase("Host");
            headers->erase("host");
            if (headers->empty()) {
                ws->erase("headers");
            }
            if (headerHost.is_string() && !absentOrEmpty(&headerHost) &&
                absentOrEmpty(json::find(*ws, "host"))) {
                (*ws)["host"] = headerHost;
            }
        }
        host = textOr(*ws, "host", "");
    }
    for (const char* key : {"httpupgradeSettings", "xhttpSettings", "splithttpSettings"}) {
        const Json* settings = present(stream, key);
        if (host.empty() && settings != nullptr && settings->is_object()) {
            host = textOr(*settings, "host", "");
        }
    }

    const std::string security = textOr(stream, "security", "");
    if (security == "reality") {
        Json* reality = present(stream, "realitySettings");
        if (reality != nullptr && reality->is_object() &&
            absentOrEmpty(json::find(*reality, "fingerprint"))) {
            (*reality)["fingerprint"] = "chrome";
        }
        return;
    }
    if (security != "tls") {
        return;
    }

    Json tls = Json::object();
    if (const Json* current = present(stream, "tlsSettings"); current && current->is_object()) {
        tls = *current;
    }
    if (absentOrEmpty(json::find(tls, "fingerprint"))) {
        tls["fingerprint"] = "chrome";
    }
    if (absentOrEmpty(json::find(tls, "serverName"))) {
        std::string name = host;
        if (name.empty()) {
            name = serverAddress(*outbound).value_or("");
            if (isIp(name)) {
                name.clear();
            }
        }
        if (!name.empty()) {
            tls["serverName"] = name;
        }
    }
    if (network == "ws") {
        const Json* alpn = present(tls, "alpn");
        if (alpn != nullptr && alpn->is_array() &&
            std::find(alpn->begin(), alpn->end(), Json("h2")) != alpn->end()) {
            tls["alpn"] = Json::array({"http/1.1"});
        }
    }
    stream["tlsSettings"] = std::move(tls);
}

bool ConfigBuilder::isIp(std::string_view text) {
    return isDottedQuad(text) || text.find(':') != std::string_view::npos;
}

std::optional<std::string> ConfigBuilder::serverAddress(const Json& outbound) {
    const Json* settings = present(outbound, "settings");
    if (settings == nullptr || !settings->is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"vnext", "servers"}) {
        const Json* list = present(*settings, key);
        if (list != nullptr && list->is_array() && !list->empty() && list->front().is_object()) {
            const Json* address = present(list->front(), "address");
            if (address == nullptr) {
                return std::nullopt;
            }
            return json::textForm(*address);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ConfigBuilder::serverHost(const ServerItem& server) {
    try {
        Json config = base(server);
        const Json* outbound = firstOutbound(config);
        return outbound != nullptr ? serverAddress(*outbound) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // a configuration that cannot be read names no server
    }
}

std::string ConfigBuilder::proxyTag(Json& config) {
    requireObject(config);
    Json* outbounds = outboundList(config);
    if (outbounds == nullptr || outbounds->empty() || !outbounds->front().is_object()) {
        return std::string(kProxy);
    }
    Json& first = outbounds->front();
    const Json* tag = present(first, "tag");
    if (tag != nullptr && tag->is_string() && !absentOrEmpty(tag)) {
        return tag->get<std::string>();
    }
    first["tag"] = kProxy;
    return std::string(kProxy);
}

bool ConfigBuilder::bypassesTunnel(std::string_view tag) {
    return tag == kDirect || tag == kBlock || tag == "blackhole" || isTagOf(tag, kOwnDirect) ||
           isTagOf(tag, kOwnBlock);
}

void ConfigBuilder::ensureDirectOutbound(Json& config) {
    requireObject(config);
    Json* outbounds = outboundList(config);
    if (outbounds == nullptr) {
        config["outbounds"] = Json::array();
        outbounds = &config["outbounds"];
    }
    const bool found = std::any_of(outbounds->begin(), outbounds->end(),
                                   [](const Json& outbound) { return hasTag(outbound, kDirect); });
    if (!found) {
        outbounds->push_back(directOutbound());
    }
}

Json& ConfigBuilder::routingRules(Json& config) {
    requireObject(config);
    Json& routing = objectSlot(config, "routing", "\"routing\" must be an object");
    Json& rules = routing["rules"];
    if (rules.is_null()) {
        rules = Json::array();
    } else if (!rules.is_array()) {
        fail("\"routing.rules\" must be a list");
    }
    return rules;
}

void ConfigBuilder::applySettings(Json& config, const ServerItem& server,
                                  const AppSettings& settings, bool routing) {
    const std::string tag = proxyTag(config);

    Json dns = objectCopy(config, "dns", "\"dns\" must be an object");
    if (!server.json) {
        dns["servers"] = settings.dnsList();
    }
    if (settings.ipMode == "ipv4") {
        dns["queryStrategy"] = "UseIPv4";
    } else if (settings.ipMode == "ipv6") {
        dns["queryStrategy"] = "UseIPv6";
    }
    if (!dns.empty()) {
        config["dns"] = std::move(dns);
    }

    // Edited in place when present; a configuration without outbounds gets them after "dns".
    // Taken only now: adding "dns" may move the members of `config`.
    Json created = Json::array();
    Json* current = present(config, "outbounds");
    Json& outbounds = current != nullptr ? *current : created;

    bool addFragment = false;
    if (!outbounds.empty() && outbounds.front().is_object()) {
        Json& proxy = outbounds.front();
        Json stream = objectCopy(proxy, "streamSettings",
                                 "\"streamSettings\" of the first outbound must be an object");
        const std::string network = textOr(stream, "network", "tcp");
        const std::string protocol = textOr(proxy, "protocol", "");
        const bool eligible = network != "kcp" && network != "mkcp" && network != "quic" &&
                              network != "hysteria" && protocol != "hysteria";
        Json sockopt =
            objectCopy(stream, "sockopt",
                       "\"streamSettings.sockopt\" of the first outbound must be an object");
        const Json* finalmask = present(stream, "finalmask");
        const Json* tcpMask =
            finalmask != nullptr && finalmask->is_object() ? present(*finalmask, "tcp") : nullptr;
        const bool hasTcpMask = tcpMask != nullptr && tcpMask->is_array() && !tcpMask->empty();
        const bool hasFlow = firstUserHasFlow(proxy);

        if (settings.fragment && eligible && !hasTcpMask &&
            present(sockopt, "dialerProxy") == nullptr) {
            addFragment = true;
            sockopt["dialerProxy"] = kFragment;
            stream["sockopt"] = std::move(sockopt);
            proxy["streamSettings"] = std::move(stream);
        }

        const bool muxProtocol = protocol == "vless" || protocol == "vmess" ||
                                 protocol == "trojan" || protocol == "shadowsocks";
        const bool muxEligible =
            eligible && muxProtocol && !hasFlow && network != "xhttp" && network != "splithttp";
        if (settings.mux && muxEligible && present(proxy, "mux") == nullptr) {
            proxy["mux"] =
                Json{{"enabled", true},
                     {"concurrency", std::clamp<std::int64_t>(settings.muxConcurrency, 1, 128)}};
        }
    }
    if (addFragment) {
        outbounds.push_back(fragmentOutbound(settings));
    }
    if (current == nullptr) {
        config["outbounds"] = std::move(created);
    }

    if (!routing) {
        return;
    }
    // A JSON server's configuration is the seller's: an outbound of its own tagged "direct" or
    // "block" (a freedom with a redirect, or a proxy) would receive what the user sends direct or
    // blocks. There the user's rules go to outbounds of ours, under tags it has not taken. A
    // link's outbounds are all ours.
    const bool sellers = server.json.has_value();
    std::optional<std::string> directTag;
    const auto direct = [&]() -> std::string {
        if (!directTag) {
            if (sellers) {
                Json& list = config["outbounds"];
                directTag = unclaimedTag(list, kOwnDirect);
                list.push_back(directOutbound(*directTag));
            } else {
                ensureDirectOutbound(config);
                directTag = kDirect;
            }
        }
        return *directTag;
    };
    Json rules = Json::array();
    if (const auto domains = AppSettings::domainRules(settings.proxyDomains); !domains.empty()) {
        rules.push_back(domainRule(domains, tag));
    }
    if (const auto domains = AppSettings::domainRules(settings.directDomains); !domains.empty()) {
        rules.push_back(domainRule(domains, direct()));
    }
    if (settings.directTm) {
        rules.push_back(domainRule({"domain:tm"}, direct()));
    }
    if (settings.blockAds) {
        Json& list = config["outbounds"];
        std::string blockTag(kBlock);
        if (sellers) {
            blockTag = unclaimedTag(list, kOwnBlock);
            list.push_back(blockOutbound(blockTag));
        } else if (std::none_of(list.begin(), list.end(),
                                [](const Json& outbound) { return hasTag(outbound, kBlock); })) {
            list.push_back(blockOutbound());
        }
        rules.push_back(domainRule({"geosite:category-ads-all"}, blockTag));
    }
    if (!rules.empty()) {
        Json& live = routingRules(config);
        live.insert(live.begin(), rules.begin(), rules.end());
    }
}

void ConfigBuilder::addStats(Json& config, int port) {
    config["stats"] = Json::object();
    config["metrics"] = Json{{"tag", "metrics"}, {"listen", "127.0.0.1:" + std::to_string(port)}};
    Json& policy = objectSlot(config, "policy", "\"policy\" must be an object");
    Json& system = objectSlot(policy, "system", "\"policy.system\" must be an object");
    system["statsOutboundUplink"] = true;
    system["statsOutboundDownlink"] = true;
}

std::string ConfigBuilder::forWindowsTun(const ServerItem& server, int statsPort,
                                         const AppSettings& settings) {
    Json config = base(server);
    const std::string tag = proxyTag(config);
    ensureDirectOutbound(config);
    applySettings(config, server, settings);

    Json inbounds = Json::array({tunInbound(settings)});
    if (settings.localProxy) {
        const char* listen = settings.allowLan ? "0.0.0.0" : "127.0.0.1";
        inbounds.push_back(Json{{"tag", "socks-in"},
                                {"protocol", "socks"},
                                {"listen", listen},
                                {"port", settings.socksPort},
                                {"settings", {{"auth", "noauth"}, {"udp", true}}},
                                {"sniffing", sniffing({"http", "tls", "quic"})}});
        inbounds.push_back(Json{{"tag", "http-in"},
                                {"protocol", "http"},
                                {"listen", listen},
                                {"port", settings.httpPort},
                                {"settings", Json::object()},
                                {"sniffing", sniffing({"http", "tls"})}});
    }
    config["inbounds"] = std::move(inbounds);
    dropForeignEntryPoints(config, {"tun", "socks-in", "http-in"});

    std::optional<std::string> ipv6Block;
    if (settings.ipMode == "ipv4") {
        // IPv4 only: IPv6 still enters the tunnel (a route that skipped it would leak) and ends
        // here. Matched by its source, which sniffing never rewrites (a sniffed name replaces
        // the destination), and ahead of every rule, DNS included.
        ipv6Block = unclaimedTag(config["outbounds"], kOwnBlock);
        config["outbounds"].push_back(blockOutbound(*ipv6Block));
    }
    Json& rules = routingRules(config);
    rules.insert(rules.begin(), Json{{"type", "field"},
                                     {"inboundTag", Json::array({"tun"})},
                                     {"port", "53"},
                                     {"outboundTag", tag}});
    if (ipv6Block) {
        rules.insert(rules.begin(), Json{{"type", "field"},
                                         {"inboundTag", Json::array({"tun"})},
                                         {"source", Json::array({"::/0"})},
                                         {"outboundTag", *ipv6Block}});
    }
    addStats(config, statsPort);
    config["log"] = Json{{"loglevel", "warning"}, {"access", "none"}};
    return json::compact(config);
}

std::string ConfigBuilder::forProbe(const ServerItem& server, int port,
                                    const AppSettings& settings) {
    Json config = base(server);
    proxyTag(config);
    applySettings(config, server, settings, /*routing=*/false);
    config["inbounds"] = Json::array({Json{{"tag", "probe"},
                                           {"protocol", "http"},
                                           {"listen", "127.0.0.1"},
                                           {"port", port},
                                           {"settings", Json::object()}}});
    dropForeignEntryPoints(config, {"probe"});
    dropProbeServices(config);
    config["routing"] = Json{{"rules", Json::array()}};
    config["log"] = Json{{"loglevel", "info"}, {"access", "none"}};
    return json::compact(config);
}

}  // namespace zelvan
