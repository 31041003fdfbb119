/*
 * Builds the stream settings in three steps that share one JSON object. A scheme takes
 * streamTemplate, lets applyTransport fill in the network and its settings, then passes the server
 * name that step returned to applySecurity, which falls back on it when the link names none. The
 * transport step therefore has to run before the security step. A LinkError thrown midway can
 * leave the object half filled, so it should be dropped then.
 */
#include "core/links/share_link_stream.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/links/share_link_outbound.h"
#include "text/text.h"

namespace zelvan::share_link {
namespace {

constexpr std::string_view kDesktopUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/53.0.2785.143 Safari/537.36";
constexpr std::string_view kMobileUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 10_0_2 like Mac OS X) AppleWebKit/601.1 (KHTML, like "
    "Gecko) CriOS/53.0.2785.109 Mobile/14A456 Safari/601.1.46";

// Pieces are stored just as the split yields them: "h2,http/1.1" becomes ["h2", "http/1.1"], and
// spaces around a comma are not trimmed here.
Json splitList(const std::string& text) {
    Json list = Json::array();
    for (std::string& piece : text::split(text, ",")) {
        list.push_back(std::move(piece));
    }
    return list;
}

Json rootPathList() {
    return Json::array({"/"});
}

// True only for a value that is present and blank; an absent one gives false, and applyTcp relies
// on that difference.
bool isEmptyText(const std::optional<std::string>& value) {
    return value.has_value() && value->empty();
}

// TCP, with HTTP camouflage when asked for.
std::string applyTcp(Json& stream, const TransportInput& in) {
    Json header = Json::object({{"type", "none"}});
    std::string serverName;
    // The comparison is exact, and an absent header type is unequal to "http", so it takes the
    // plain branch.
    if (in.headerType == "http") {
        header["type"] = "http";
        // The request is left out only when host and path are both present and blank. If either is
        // absent or filled, the whole request is written, with defaults for what is absent.
        if (!(isEmptyText(in.host) && isEmptyText(in.path))) {
            Json hosts = in.host ? splitList(*in.host) : Json("");
            // An absent host is a plain "" rather than a list, and front() may only be called on a
            // non-empty array.
            if (hosts.is_array() && !hosts.empty()) {
                // The first host becomes the default server name: "a.com,b.com" gives "a.com". It
                // is copied here because hosts is moved into the headers below.
                serverName = hosts.front().get<std::string>();
            }
            Json headers = Json::object();
            headers["Host"] = std::move(hosts);
            headers["User-Agent"] =
                Json::array({std::string(kDesktopUserAgent), std::string(kMobileUserAgent)});
            headers["Accept-Encoding"] = Json::array({"gzip, deflate"});
            headers["Connection"] = Json::array({"keep-alive"});
            headers["Pragma"] = "no-cache";
            Json request = Json::object();
            request["path"] = in.path ? splitList(*in.path) : rootPathList();
            request["headers"] = std::move(headers);
            request["version"] = "1.1";
            request["method"] = "GET";
            header["request"] = std::move(request);
        }
    } else {
        // Without camouflage the host is not written to tcpSettings; it serves only as the default
        // server name.
        serverName = in.host.value_or("");
    }
    stream["tcpSettings"] = Json::object({{"header", std::move(header)}});
    return serverName;
}

// The packet header and seed of mKCP as the current core reads them: "mkcp-legacy" masks in
// finalmask, the seed's (or, without one, the plain framing the seed replaced) first and the
// header, which is next to the network, last. The kcpSettings keys that used to carry them are
// refused or passed over by the core. Absent when the link asks for neither.
Json kcpFinalMask(const TransportInput& in) {
    // Lower-casing lets "SRTP" match the table below; the error text then shows the lower-case
    // form as well.
    std::string header = text::toLower(in.headerType.value_or("none"));
    // The literal seed "none" counts as no seed, just like an empty one.
    const bool seeded = in.seed && !in.seed->empty() && *in.seed != "none";
    const bool headed = !header.empty() && header != "none";
    if (!headed && !seeded) {
        return Json();
    }
    // The framing mask is written even when only a header was asked for, then without settings.
    // Seed "abc" with header "srtp" gives two entries: the one with value "abc", then the one with
    // header "srtp".
    Json framing = Json::object({{"type", "mkcp-legacy"}});
    if (seeded) {
        framing["settings"] = Json::object({{"value", *in.seed}});
    }
    Json udp = Json::array({std::move(framing)});
    if (headed) {
        // The renaming has to come before the lookup, since the table knows only "wechat".
        if (header == "wechat-video") {
            header = "wechat";  // the name the masks give it
        }
        constexpr std::string_view kHeaders[] = {"dns", "dtls",   "srtp",
                                                 "utp", "wechat", "wireguard"};
        // An unknown header is an error rather than being dropped, because the masks would then
        // differ from what the link asked for.
        if (std::find(std::begin(kHeaders), std::end(kHeaders), header) == std::end(kHeaders)) {
            failUnsupported("заголовок mKCP «" + header + "» не поддерживается",
                            "the mKCP header \"" + header + "\" is not supported");
        }
        udp.push_back(Json::object(
            {{"type", "mkcp-legacy"}, {"settings", Json::object({{"header", header}})}}));
    }
    return Json::object({{"udp", std::move(udp)}});
}

void applyKcp(Json& stream, const TransportInput& in) {
    Json kcp = Json::object();
    kcp["mtu"] = 1350;
    kcp["tti"] = 50;
    kcp["uplinkCapacity"] = 12;
    kcp["downlinkCapacity"] = 100;
    kcp["congestion"] = false;
    kcp["readBufferSize"] = 1;
    kcp["writeBufferSize"] = 1;
    stream["kcpSettings"] = std::move(kcp);
    // The template has no "finalmask" key, so the key exists only when there are masks to write.
    if (Json masks = kcpFinalMask(in); !masks.is_null()) {
        stream["finalmask"] = std::move(masks);
    }
}

std::string applyWs(Json& stream, const TransportInput& in) {
    const std::string host = in.host.value_or("");
    Json ws = Json::object();
    ws["path"] = in.path ? Json(*in.path) : rootPathList();
    ws["headers"] = Json::object({{"Host", host}});
    stream["wsSettings"] = std::move(ws);
    return host;
}

std::string applyGrpc(Json& stream, const TransportInput& in) {
    Json grpc = Json::object();
    grpc["serviceName"] = in.serviceName.value_or("");
    // An absent mode compares unequal to "multi" and gives false.
    grpc["multiMode"] = in.mode == "multi";
    stream["grpcSettings"] = std::move(grpc);
    return in.host.value_or("");
}

std::string applyXhttp(Json& stream, const TransportInput& in) {
    // Overwrites the name applyTransport has just stored, so "splithttp" links also end up with
    // "xhttp".
    stream["network"] = "xhttp";
    const std::string host = in.host.value_or("");
    Json xhttp = Json::object();
    // Blank counts as absent for path and mode here, unlike the WebSocket path, which is kept as
    // given even when empty.
    xhttp["path"] = in.path && !in.path->empty() ? *in.path : std::string("/");
    xhttp["host"] = host;
    xhttp["mode"] = in.mode && !in.mode->empty() ? *in.mode : std::string("auto");
    xhttp["extra"] = in.extra.value_or(Json());
    stream["xhttpSettings"] = std::move(xhttp);
    return host;
}

}  // namespace

Json streamTemplate() {
    Json stream = Json::object();
    // Two leading values plus the eleven null keys below.
    json::reserve(stream, 13);
    stream["network"] = "tcp";
    stream["security"] = "";
    for (const char* key :
         {"tcpSettings", "kcpSettings", "wsSettings", "httpSettings", "tlsSettings", "quicSettings",
          "realitySettings", "grpcSettings", "xhttpSettings", "dsSettings", "sockopt"}) {
        stream[key] = nullptr;
    }
    return stream;
}

std::string applyTransport(Json& stream, const TransportInput& input) {
    const std::string& name = input.name;
    // Stored before the name is examined, so a transport without a branch of its own still gets
    // its network. Names are matched exactly, case included.
    stream["network"] = name;
    if (name == "tcp") {
        return applyTcp(stream, input);
    }
    if (name == "kcp") {
        applyKcp(stream, input);
        // KCP offers no default name: if the link gives none either, the security step writes an
        // empty serverName.
        return "";
    }
    if (name == "ws") {
        return applyWs(stream, input);
    }
    if (name == "h2" || name == "http" || name == "quic") {
        failUnsupportedTransport();
    }
    if (name == "grpc") {
        return applyGrpc(stream, input);
    }
    if (name == "xhttp" || name == "splithttp") {
        return applyXhttp(stream, input);
    }
    return "";  // other transports (httpupgrade, …) need nothing beyond the network name
}

void applySecurity(Json& stream, const SecurityInput& input, const std::string& defaultServerName) {
    if (input.security == "xtls") {
        failUnsupportedTransport();
    }
    stream["security"] = input.security;
    // With no name in the link, a WebSocket host "a.com" becomes the TLS server name too.
    const std::string serverName = input.serverName.value_or(defaultServerName);
    // Any other value, such as "", writes just the security field and leaves both settings blocks
    // untouched.
    if (input.security == "tls") {
        Json tls = Json::object();
        tls["serverName"] = serverName;
        tls["alpn"] = input.alpn ? splitList(*input.alpn) : Json();
        tls["fingerprint"] = orNull(input.fingerprint);
        tls["pinnedPeerCertSha256"] = orNull(input.pinnedPeerCertSha256);
        tls["verifyPeerCertByName"] = orNull(input.verifyPeerCertByName);
        // Clearing the other layer's block keeps at most one of the two filled, whatever the
        // stream held before.
        stream["realitySettings"] = nullptr;
        stream["tlsSettings"] = std::move(tls);
    } else if (input.security == "reality") {
        Json reality = Json::object();
        reality["serverName"] = serverName;
        reality["fingerprint"] = orNull(input.fingerprint);
        reality["show"] = false;
        reality["publicKey"] = orNull(input.publicKey);
        reality["shortId"] = orNull(input.shortId);
        reality["spiderX"] = orNull(input.spiderX);
        stream["tlsSettings"] = nullptr;
        stream["realitySettings"] = std::move(reality);
    }
}

}  // namespace zelvan::share_link
