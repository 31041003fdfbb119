#pragma once
// Reading what subscription servers and users hand us: link lists (plain or Base64), JSON
// configurations, share-link names and descriptions, the traffic and title headers of a
// download, and the device headers sent with one. Pure functions; the download itself lives
// in services/subscription_service.
//
// The steps whose names begin with "_" are the building blocks of the public ones. They are
// public so tests can pin each rule down on its own; nothing outside this file pair and the
// subscription service needs them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/describe/device_description.h"
#include "core/subscription/proxy_formats.h"
#include "models/server_item.h"
#include "text/date_time.h"
#include "text/json_util.h"

namespace zelvan {

class SubscriptionParser {
public:
    // Share-link schemes we recognise, in the order they are tried.
    static constexpr std::string_view kLinkPrefixes[] = {
        "vless://", "vmess://",     "trojan://", "ss://",
        "socks://", "hysteria2://", "hy2://",    "hysteria://",
    };

    // Server items of a pasted or downloaded text: a JSON configuration (or an array of them),
    // a sing-box configuration, or share links one per line, optionally Base64-encoded as a
    // whole. Never fails.
    static std::vector<ServerItem> parse(std::string_view text);

    // What a body yields: its servers, and how many of its proxies were left out because the
    // program does not speak their protocol (or transport).
    struct Body {
        std::vector<ServerItem> servers;
        std::size_t unsupported = 0;
    };
    // parse() with the count of proxies left out.
    static Body parseBody(std::string_view text);

    // A Clash configuration: a YAML document whose top level holds "proxies:". Read by its
    // first such line, so the YAML itself is read only when it is one.
    static bool looksLikeClash(std::string_view text);
    // The servers of a Clash configuration, its YAML already read into a document.
    static Body parseClash(const Json& document);

    // The trimmed, lower-cased text begins with one of kLinkPrefixes.
    static bool isServerLink(std::string_view text);

    // The display name of a share link: its fragment, the "ps" of a vmess payload, or its host.
    static std::string linkName(std::string_view link);

    // The "serverDescription" fragment parameter, Base64-decoded when that yields clean UTF-8,
    // shortened by shortDesc.
    static std::optional<std::string> linkDescription(std::string_view link);

    // `url` with its host replaced. Throws std::invalid_argument when `url` cannot be read.
    static std::string withHost(std::string_view url, std::string_view host);

    // --- building blocks

    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    // The request headers of a download, in sending order.
    static HeaderList requestHeaders(std::string_view userAgent, std::string_view hwid,
                                     const DeviceInfo& deviceInfo);

    struct UserInfo {
        std::optional<DateTime> expiresAt;
        std::int64_t upload = 0;
        std::int64_t download = 0;
        std::int64_t total = 0;
    };
    // The "subscription-userinfo" header: "upload=…; download=…; total=…; expire=…".
    static UserInfo parseUserInfo(const std::optional<std::string>& value);

    // A title-like header from its raw bytes: "base64:" followed by Base64, else strict UTF-8,
    // else each byte as one Latin-1 character.
    static std::optional<std::string> parseTitle(const std::optional<std::string>& rawValue);

    // The trimmed value when its scheme is https, http or tg (any letter case).
    static std::optional<std::string> safeUrl(const std::optional<std::string>& value);

    // Lenient Base64 (either alphabet, white space and padding optional) decoded as UTF-8 with
    // malformed bytes replaced; absent when the Base64 does not decode.
    static std::optional<std::string> tryBase64(std::string_view text);

    // Server items of a JSON configuration or an array of them; elements without "outbounds"
    // are skipped. A sing-box configuration (outbounds with "type", none with "protocol")
    // yields one server per proxy, as its share link.
    static std::vector<ServerItem> parseJson(std::string_view text);
    static Body parseJsonBody(std::string_view text);

    struct Fragment {
        std::string name;
        std::map<std::string, std::string, std::less<>> params;
    };
    // The "#…" part of a link: a name, optionally followed by "?key=value&…".
    static Fragment splitFragment(std::string_view link);

    // At most 30 code points: longer texts become their first 29 plus "…". Absent when empty
    // after trimming.
    static std::optional<std::string> shortDesc(const std::optional<std::string>& text);

    // Printable ASCII only, runs of spaces folded, trimmed: what may go into a header value.
    static std::string asciiOnly(const std::optional<std::string>& text);

private:
    // One entry of another program's proxy list: a server when it is a proxy we speak, counted
    // when it is a proxy we do not.
    static void addProxy(Body& body, ProxyEntry entry);
};

}  // namespace zelvan
