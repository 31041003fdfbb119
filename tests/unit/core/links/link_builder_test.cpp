/*
 * Checks the manual server form in both directions: buildLink writes it as a share link, and the
 * converter reads that link back. The table from cases() feeds two tests, one comparing the exact
 * link text, the other comparing the converted outbound with the form. The remaining tests fill
 * the form from JSON, switch its protocol and list its problems. What a link carries is thus
 * stated twice, in the table and in the expect helpers, and a change to the link format has to
 * reach both.
 */
#include "core/links/link_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/config/config_builder.h"
#include "core/lang.h"
#include "core/links/share_link.h"
#include "core/subscription/subscription_parser.h"
#include "models/decode_error.h"
#include "models/server_item.h"
#include "text/base64.h"
#include "text/text.h"

namespace zelvan {
namespace {

// Two vmess cases give their link as finished Base64 text, which does not follow a change of this
// value. The other links that contain it are put together from the constant.
const std::string kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

// The whole JSON object is encoded as one text, so member order and spacing in the payload must
// match what buildLink writes, byte for byte. The two vmess links written out in full check the
// encoding without going through this helper.
std::string vmess(const std::string& payload) {
    return "vmess://" + base64::encode(payload);
}

// Fields a case leaves out keep the initial values of ManualServerForm, and many expected links
// rest on them: vless, tcp, tls, port 443 and the chrome fingerprint.
struct Case {
    std::string what;
    ManualServerForm form;
    std::string link;
};

// Expected links are written out by hand from the link format, not taken from the code.
const std::vector<Case>& cases() {
    // Built on the first call and then shared by both tests. Designated initializers must follow
    // the order in which the form declares its fields, so moving a field there stops these entries
    // from compiling.
    static const std::vector<Case> table = {
        {"vless tcp tls, the documented example",
         {.name = "Germany", .address = "example.com", .secret = kUuid, .sni = "example.com"},
         "vless://" + kUuid +
             "@example.com:443?encryption=none&type=tcp&security=tls&sni=example.com&fp=chrome"
             "#Germany"},
        {"vless tcp reality with flow; ALPN is no reality parameter; UTF-8 name",
         {.security = "reality",
          .flow = "xtls-rprx-vision",
          .fingerprint = "firefox",
          .name = "Моя сеть",
          .address = "1.2.3.4",
          .port = "8443",
          .secret = kUuid,
          .sni = "www.microsoft.com",
          .alpn = "h2",
          .publicKey = "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw",
          .shortId = "6ba85179e30d4fc2",
          .spiderX = "/"},
         "vless://" + kUuid +
             "@1.2.3.4:8443?encryption=none&type=tcp&security=reality&sni=www.microsoft.com"
             "&fp=firefox&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2"
             "&spx=%2F&flow=xtls-rprx-vision#%D0%9C%D0%BE%D1%8F%20%D1%81%D0%B5%D1%82%D1%8C"},
        {"vless ws tls: path and ALPN encoded, flow only over tcp",
         {.network = "ws",
          .flow = "xtls-rprx-vision",
          .name = "ws",
          .address = "example.com",
          .secret = kUuid,
          .host = "cdn.example.com",
          .path = "/ws",
          .serviceName = "unused",
          .sni = "cdn.example.com",
          .alpn = "h2,http/1.1"},
         "vless://" + kUuid +
             "@example.com:443?encryption=none&type=ws&security=tls&path=%2Fws"
             "&host=cdn.example.com&sni=cdn.example.com&fp=chrome&alpn=h2%2Chttp%2F1.1#ws"},
        {"vless grpc without security: no host, path, sni, fp, alpn or flow; address as name",
         {.network = "grpc",
          .security = "none",
          .flow = "xtls-rprx-vision",
          .address = "example.com",
          .secret = kUuid,
          .host = "h.example.com",
          .path = "/p",
          .serviceName = "grpc-svc",
          .sni = "example.com",
          .alpn = "h2"},
         "vless://" + kUuid +
             "@example.com:443?encryption=none&type=grpc&security=none&serviceName=grpc-svc"
             "#example.com"},
        {"vless xhttp reality: mode written, public key even when empty, unset texts left out",
         {.network = "xhttp",
          .security = "reality",
          .xhttpMode = "packet-up",
          .name = "x",
          .address = "example.com",
          .secret = kUuid,
          .path = "/x",
          .sni = "a.example.com"},
         "vless://" + kUuid +
             "@example.com:443?encryption=none&type=xhttp&security=reality&path=%2Fx"
             "&mode=packet-up&sni=a.example.com&fp=chrome&pbk=#x"},
        {"vless httpupgrade tls: every text trimmed, leading zeros of the port dropped",
         {.network = "httpupgrade",
          .name = "  Name  ",
          .address = "  example.com ",
          .port = " 0443 ",
          .secret = "  " + kUuid + " ",
          .host = " h.example.com ",
          .path = " /up ",
          .sni = " example.com ",
          .alpn = " h2 "},
         "vless://" + kUuid +
             "@example.com:443?encryption=none&type=httpupgrade&security=tls&path=%2Fup"
             "&host=h.example.com&sni=example.com&fp=chrome&alpn=h2#Name"},
        {"vless over IPv6: brackets after @, the bare address as name",
         {.address = "2001:db8::1", .secret = kUuid},
         "vless://" + kUuid +
             "@[2001:db8::1]:443?encryption=none&type=tcp&security=tls&fp=chrome"
             "#2001%3Adb8%3A%3A1"},
        {"an IPv6 address typed in brackets is not bracketed twice",
         {.security = "none", .address = "[2001:db8::1]", .port = "8443", .secret = kUuid},
         "vless://" + kUuid +
             "@[2001:db8::1]:8443?encryption=none&type=tcp&security=none#2001%3Adb8%3A%3A1"},
        {"trojan tcp tls: password and name percent-encoded, no encryption or flow",
         {.protocol = "trojan",
          .flow = "xtls-rprx-vision",
          .name = "a&b=c #d",
          .address = "example.com",
          .secret = "p@ss:w/rd#1%",
          .sni = "example.com"},
         "trojan://p%40ss%3Aw%2Frd%231%25@example.com:443?type=tcp&security=tls&sni=example.com"
         "&fp=chrome#a%26b%3Dc%20%23d"},
        {"trojan grpc reality: a plain password unchanged, service name encoded",
         {.protocol = "trojan",
          .network = "grpc",
          .security = "reality",
          .fingerprint = "ios",
          .name = "R",
          .address = "example.com",
          .secret = "Abc-1.2_3~x",
          .serviceName = "svc name",
          .sni = "www.example.com",
          .publicKey = "pbk",
          .shortId = "ab"},
         "trojan://Abc-1.2_3~x@example.com:443?type=grpc&security=reality"
         "&serviceName=svc%20name&sni=www.example.com&fp=ios&pbk=pbk&sid=ab#R"},
        {"trojan ws tls without SNI: query characters inside a value are encoded",
         {.protocol = "trojan",
          .network = "ws",
          .fingerprint = "randomized",
          .name = "t",
          .address = "example.com",
          .secret = "pw",
          .host = "cdn.example.com",
          .path = "/a b?c=d&e"},
         "trojan://pw@example.com:443?type=ws&security=tls&path=%2Fa%20b%3Fc%3Dd%26e"
         "&host=cdn.example.com&fp=randomized#t"},
        {"vmess tcp without TLS: TLS members empty even with an SNI entered",
         {.protocol = "vmess",
          .security = "none",
          .name = "Сервер 1",
          .address = "example.com",
          .secret = kUuid,
          .sni = "ignored.example.com"},
         "vmess://"
         "eyJ2IjoiMiIsInBzIjoi0KHQtdGA0LLQtdGAIDEiLCJhZGQiOiJleGFtcGxlLmNvbSIsInBvcnQiOiI0NDMiLC"
         "JpZCI6ImI4MzEzODFkLTYzMjQtNGQ1My1hZDRmLThjZGE0OGIzMDgxMSIsImFpZCI6IjAiLCJzY3kiOiJhdXRv"
         "IiwibmV0IjoidGNwIiwidHlwZSI6Im5vbmUiLCJob3N0IjoiIiwicGF0aCI6IiIsInRscyI6IiIsInNuaSI6Ii"
         "IsImFscG4iOiIiLCJmcCI6IiJ9"},
        {"vmess ws tls: padded Base64, quotes in the name escaped as JSON",
         {.protocol = "vmess",
          .network = "ws",
          .fingerprint = "safari",
          .name = R"(He said "hi")",
          .address = "example.com",
          .port = "8080",
          .secret = kUuid,
          .host = "cdn.example.com",
          .path = "/ws",
          .serviceName = "unused",
          .sni = "cdn.example.com",
          .alpn = "h2,http/1.1"},
         "vmess://"
         "eyJ2IjoiMiIsInBzIjoiSGUgc2FpZCBcImhpXCIiLCJhZGQiOiJleGFtcGxlLmNvbSIsInBvcnQiOiI4MDgwIi"
         "wiaWQiOiJiODMxMzgxZC02MzI0LTRkNTMtYWQ0Zi04Y2RhNDhiMzA4MTEiLCJhaWQiOiIwIiwic2N5IjoiYXV0"
         "byIsIm5ldCI6IndzIiwidHlwZSI6Im5vbmUiLCJob3N0IjoiY2RuLmV4YW1wbGUuY29tIiwicGF0aCI6Ii93cy"
         "IsInRscyI6InRscyIsInNuaSI6ImNkbi5leGFtcGxlLmNvbSIsImFscG4iOiJoMixodHRwLzEuMSIsImZwIjoi"
         "c2FmYXJpIn0="},
        {"vmess grpc tls: the service name travels as path, host written anyway",
         {.protocol = "vmess",
          .network = "grpc",
          .name = "g",
          .address = "example.com",
          .secret = kUuid,
          .host = "h.example.com",
          .path = "/ignored",
          .serviceName = "svc"},
         vmess(R"({"v":"2","ps":"g","add":"example.com","port":"443","id":")" + kUuid +
               R"(","aid":"0","scy":"auto","net":"grpc","type":"none","host":"h.example.com",)"
               R"("path":"svc","tls":"tls","sni":"","alpn":"","fp":"chrome"})")},
        {"vmess over IPv6 without a name: bare address in add and ps",
         {.protocol = "vmess",
          .network = "httpupgrade",
          .security = "none",
          .address = "2001:db8::1",
          .secret = kUuid,
          .host = "h.example.com",
          .path = "/up"},
         vmess(R"({"v":"2","ps":"2001:db8::1","add":"2001:db8::1","port":"443","id":")" + kUuid +
               R"(","aid":"0","scy":"auto","net":"httpupgrade","type":"none",)"
               R"("host":"h.example.com","path":"/up","tls":"","sni":"","alpn":"","fp":""})")},
        {"ss: URL-safe Base64 without padding, password not percent-encoded",
         {.protocol = "ss",
          .method = "chacha20-ietf-poly1305",
          .name = "SS #1",
          .address = "example.com",
          .port = "8388",
          .secret = "s3cr3t?>>"},
         "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpzM2NyM3Q_Pj4@example.com:8388#SS%20%231"},
        {"ss with the default method",
         {.protocol = "ss", .address = "1.2.3.4", .port = "8388", .secret = "s3cr3t?>>"},
         "ss://MjAyMi1ibGFrZTMtYWVzLTEyOC1nY206czNjcjN0Pz4-@1.2.3.4:8388#1.2.3.4"},
        {"ss over IPv6 with a UTF-8 password; transport choices ignored",
         {.protocol = "ss",
          .network = "ws",
          .method = "aes-256-gcm",
          .address = "2001:db8::1",
          .port = "8388",
          .secret = "пароль>?",
          .path = "/ignored"},
         "ss://YWVzLTI1Ni1nY2060L_QsNGA0L7Qu9GMPj8@[2001:db8::1]:8388#2001%3Adb8%3A%3A1"},
        {"hysteria2 without SNI and ALPN has no query",
         {.protocol = "hysteria2", .address = "example.com", .secret = "secret"},
         "hysteria2://secret@example.com:443#example.com"},
        {"hysteria2 with SNI and ALPN; transport and security choices ignored",
         {.protocol = "hysteria2",
          .network = "ws",
          .security = "none",
          .name = "Hy",
          .address = "example.com",
          .port = "8443",
          .secret = "pa$$",
          .path = "/ignored",
          .sni = "example.com",
          .alpn = "h3"},
         "hysteria2://pa%24%24@example.com:8443?sni=example.com&alpn=h3#Hy"},
        {"hysteria2 with ALPN only",
         {.protocol = "hysteria2",
          .name = "H",
          .address = "example.com",
          .secret = "p@ss",
          .alpn = "h3"},
         "hysteria2://p%40ss@example.com:443?alpn=h3#H"},
    };
    return table;
}

TEST(LinkBuilder, WritesEachProtocolAndOption) {
    for (const Case& c : cases()) {
        // Compared as text, so the order of the query parameters counts as much as their values.
        // Encoding the password matters for the same link to be readable: in p@ss:w/rd#1% a bare @
        // would end the user part early and a bare # would start the name, hence %40 and %23.
        EXPECT_EQ(buildLink(c.form), c.link) << c.what;
    }
}

TEST(LinkBuilder, RejectsAPortOutsideItsRange) {
    // 0 and 65536 lie just outside the range. The space in "44 3" is an inner one, which trimming
    // does not remove, unlike those around " 0443 " in the table.
    for (const std::string port : {"0", "65536", "", "abc", "44 3", "-443"}) {
        // Address and secret are valid, which leaves the port as the one reason to throw.
        ManualServerForm form{.address = "example.com", .port = port, .secret = kUuid};
        EXPECT_THROW(buildLink(form), std::invalid_argument) << port;
    }
    // The upper end of the range still passes. The search text ends in a question mark, so a port
    // with further digits would not match.
    const ManualServerForm highest{.address = "example.com", .port = "65535", .secret = kUuid};
    EXPECT_NE(buildLink(highest).find("@example.com:65535?"), std::string::npos);
}

TEST(LinkBuilder, RejectsAnUnknownProtocol) {
    // The protocol field is plain text and can hold a name that has no link format when the form
    // is filled in directly. fromJson refuses the same name earlier, with a DecodeError.
    const ManualServerForm form{.protocol = "wireguard", .address = "example.com"};
    EXPECT_THROW(buildLink(form), std::invalid_argument);
}

// --- round trips: what the form writes, the converter reads back.

std::string trimmed(const std::string& s) {
    // Expected values pass through here because buildLink trims what was typed: "  Name  " has to
    // read back as "Name".
    return text::trim(s);
}

// Gives the address without IPv6 brackets, as the converter reports it: both "[2001:db8::1]" and
// "2001:db8::1" give 2001:db8::1. The brackets belong to the link, where they keep the colons of
// the address apart from the one before the port.
std::string bareAddress(const ManualServerForm& form) {
    std::string address = trimmed(form.address);
    // Asking for both brackets means the text has at least two characters, so size() - 2 cannot
    // wrap around.
    if (address.starts_with('[') && address.ends_with(']')) {
        address = address.substr(1, address.size() - 2);
    }
    return address;
}

// The converter names two protocols differently from the form. hysteria2 becomes "hysteria", and
// its version is a separate number in the settings, which expectCarried checks.
std::string outboundProtocol(const std::string& protocol) {
    if (protocol == "ss") {
        return "shadowsocks";
    }
    return protocol == "hysteria2" ? "hysteria" : protocol;
}

// The stream settings the converter must produce for a vless, vmess or trojan form.
void expectTransportCarried(const ManualServerForm& form, const Json& stream) {
    // A vmess link has a fixed set of JSON members, while the other links carry a parameter only
    // where it applies. The host, the security text and the service name need separate treatment
    // for that reason.
    const bool isVmess = form.protocol == "vmess";
    const std::string& network = form.network;
    EXPECT_EQ(stream.at("network"), network);

    // The host reaches the link for every vmess network, and for the others where it is shown.
    const std::string hostSent =
        isVmess || (network != "tcp" && network != "grpc") ? trimmed(form.host) : "";
    const std::string path = trimmed(form.path);
    if (network == "tcp") {
        // Compared as a whole object, so a host or path that leaked into a plain tcp transport
        // would fail here.
        EXPECT_EQ(stream.at("tcpSettings"), Json::parse(R"({"header":{"type":"none"}})"));
    } else if (network == "ws") {
        // The two results differ in type: an empty path is expected as a list holding "/", an
        // entered one as plain text.
        EXPECT_EQ(stream.at("wsSettings").at("path"),
                  path.empty() ? Json::array({"/"}) : Json(path));
        EXPECT_EQ(stream.at("wsSettings").at("headers").at("Host"), hostSent);
    } else if (network == "grpc") {
        // In a vmess link the service name travels in the path member and still has to arrive
        // here. The path entered in the form, "/ignored" in the table, plays no part for grpc.
        EXPECT_EQ(stream.at("grpcSettings").at("serviceName"), trimmed(form.serviceName));
        EXPECT_EQ(stream.at("grpcSettings").at("multiMode"), false);
    } else if (network == "xhttp") {
        // Unlike ws, an empty path is expected as the plain text "/", not as a list.
        EXPECT_EQ(stream.at("xhttpSettings").at("path"), path.empty() ? "/" : path);
        EXPECT_EQ(stream.at("xhttpSettings").at("host"), hostSent);
        EXPECT_EQ(stream.at("xhttpSettings").at("mode"), form.xhttpMode);
    }
    // "httpupgrade" carries only its name through the converter; its path and host are added
    // by the configuration builder (see expectCarried).

    const std::string security = isVmess ? (form.security == "tls" ? "tls" : "") : form.security;
    // For "none" the vmess link has an empty tls member, which reads back as empty text, while a
    // vless link says security=none and reads back as "none".
    EXPECT_EQ(stream.at("security"), security);
    // Without an entered SNI the server name falls back to the host that was sent: the trojan ws
    // case has no sni parameter, yet cdn.example.com is expected. For httpupgrade the converter
    // does not carry the host, so the fallback is empty here and expectUpgradeCarried checks the
    // final value.
    const std::string defaultServerName = network == "httpupgrade" ? "" : hostSent;
    const std::string sni = trimmed(form.sni).empty() ? defaultServerName : trimmed(form.sni);
    if (security == "tls") {
        const Json& tls = stream.at("tlsSettings");
        EXPECT_EQ(tls.at("serverName"), sni);
        EXPECT_EQ(tls.at("fingerprint"), form.fingerprint);
        const std::string alpn = trimmed(form.alpn);
        if (alpn.empty()) {
            // With no ALPN entered the key has to be missing, not present with an empty list.
            EXPECT_FALSE(tls.contains("alpn"));
        } else {
            // "h2,http/1.1" is expected as a list of two entries. In a vless link the comma and
            // the slash travel as %2C and %2F, so the value has to be decoded before it is split.
            EXPECT_EQ(tls.at("alpn"), Json(text::split(alpn, ",")));
        }
        // The settings of TLS and REALITY exclude each other: whichever is chosen, the other
        // object must be missing, not empty.
        EXPECT_FALSE(stream.contains("realitySettings"));
    } else if (security == "reality") {
        const Json& reality = stream.at("realitySettings");
        EXPECT_EQ(reality.at("serverName"), sni);
        EXPECT_EQ(reality.at("fingerprint"), form.fingerprint);
        // at() throws on a missing key, so the public key must be there even in the xhttp case,
        // where the form leaves it empty and the link ends its query in "pbk=".
        EXPECT_EQ(reality.at("publicKey"), trimmed(form.publicKey));
        // vless defaults unset REALITY texts to ""; trojan leaves them out.
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"shortId", trimmed(form.shortId)},
              {"spiderX", trimmed(form.spiderX)}}) {
            // The trojan grpc case takes both branches: its shortId "ab" is compared, while its
            // unset spiderX must have no key at all.
            if (value.empty() && form.protocol == "trojan") {
                EXPECT_FALSE(reality.contains(key)) << key;
            } else {
                EXPECT_EQ(reality.at(key), value) << key;
            }
        }
        EXPECT_FALSE(stream.contains("tlsSettings"));
    } else {
        // An SNI or ALPN may still be entered when security is off, as in the vless grpc case, and
        // must leave no trace in the stream.
        EXPECT_FALSE(stream.contains("tlsSettings"));
        EXPECT_FALSE(stream.contains("realitySettings"));
    }
}

// Converts the link and compares the outbound with the form, by protocol. A failed ASSERT returns
// from this function alone, so the calling loop goes on to the next case; a key missing from the
// JSON makes at() throw, which ends the whole test.
void expectCarried(const ManualServerForm& form, const std::string& link) {
    Json config;
    // The variable is declared ahead of the macro, since one declared inside it would end with the
    // macro's own block.
    ASSERT_NO_THROW(config = shareLinkConfig(link));
    const Json& outbound = config.at("outbounds").at(0);
    EXPECT_EQ(outbound.at("protocol"), outboundProtocol(form.protocol));

    const std::string address = bareAddress(form);
    // An unnamed server takes its bare address as the name. For "[2001:db8::1]" the link ends in
    // #2001%3Adb8%3A%3A1, and linkName has to give 2001:db8::1 without brackets or escapes.
    const std::string name = trimmed(form.name).empty() ? address : trimmed(form.name);
    EXPECT_EQ(SubscriptionParser::linkName(link), name);
    // URI hosts read back lower-cased; the vmess payload keeps the address as typed.
    const std::string readAddress = form.protocol == "vmess" ? address : text::toLower(address);
    const auto port = text::parseInt(trimmed(form.port));
    // Guards the uses of *port below. The typed " 0443 " gives the number 443, which is what the
    // JSON holds, so the comparisons are between numbers and not texts.
    ASSERT_TRUE(port.has_value());
    const std::string secret = trimmed(form.secret);
    const Json& settings = outbound.at("settings");
    const Json& stream = outbound.at("streamSettings");

    // The place of the server differs by protocol: vless and vmess keep it under vnext with a list
    // of users, trojan and ss under servers with the password beside it, and hysteria directly in
    // settings.
    if (form.protocol == "vless" || form.protocol == "vmess") {
        const Json& server = settings.at("vnext").at(0);
        EXPECT_EQ(server.at("address"), readAddress);
        EXPECT_EQ(server.at("port"), *port);
        const Json& user = server.at("users").at(0);
        EXPECT_EQ(user.at("id"), secret);
        if (form.protocol == "vless") {
            EXPECT_EQ(user.at("encryption"), "none");
            // A flow is sent over tcp with TLS or REALITY only. The vless ws and grpc cases enter
            // xtls-rprx-vision as well, and it must not come back from them.
            const bool flowSent =
                form.network == "tcp" && form.security != "none" && !form.flow.empty();
            // The flow key is expected in either case; when none was sent it holds empty text.
            EXPECT_EQ(user.at("flow"), flowSent ? form.flow : "");
        } else {
            // The vmess payload carries "aid" as the text "0", and the comparison is with a
            // number, so the converter has to change the type as well as copy the value.
            EXPECT_EQ(user.at("alterId"), 0);
            EXPECT_EQ(user.at("security"), "auto");
        }
        expectTransportCarried(form, stream);
    } else if (form.protocol == "trojan") {
        const Json& server = settings.at("servers").at(0);
        EXPECT_EQ(server.at("address"), readAddress);
        EXPECT_EQ(server.at("port"), *port);
        EXPECT_EQ(server.at("password"), secret);
        expectTransportCarried(form, stream);
    } else if (form.protocol == "ss") {
        const Json& server = settings.at("servers").at(0);
        EXPECT_EQ(server.at("address"), readAddress);
        EXPECT_EQ(server.at("port"), *port);
        EXPECT_EQ(server.at("method"), form.method);
        EXPECT_EQ(server.at("password"), secret);
        // Comparing the full stream shows that a ws network or a path chosen in the form does not
        // reach a Shadowsocks server. Its security is empty text here, not "none".
        EXPECT_EQ(stream, Json::parse(R"({"network":"tcp","security":""})"));
    } else {
        EXPECT_EQ(settings.at("address"), readAddress);
        EXPECT_EQ(settings.at("port"), *port);
        EXPECT_EQ(settings.at("version"), 2);
        // Holds even for the case whose form chooses "none", because the security choice does not
        // apply to hysteria2.
        EXPECT_EQ(stream.at("security"), "tls");
        // The password is stored with the stream as auth, not with the address in settings as for
        // trojan and ss.
        EXPECT_EQ(stream.at("hysteriaSettings").at("auth"), secret);
        // The ALPN entry reaches the link but the converter reads none for hysteria.
        const std::string sni = trimmed(form.sni);
        if (sni.empty()) {
            // Accepts both a stream without tlsSettings and one whose tlsSettings lack a server
            // name. The first operand must stay first, since at() would throw on a missing object.
            EXPECT_FALSE(stream.contains("tlsSettings") &&
                         stream.at("tlsSettings").contains("serverName"));
        } else {
            EXPECT_EQ(stream.at("tlsSettings").at("serverName"), sni);
        }
    }
}

// The converter leaves the HTTP-upgrade settings out; the base configuration of the server puts
// them back from the link.
void expectUpgradeCarried(const ManualServerForm& form, const std::string& link) {
    Json config;
    // base() works from the link held by the ServerItem; the checks below do not use its first
    // argument.
    ASSERT_NO_THROW(config = ConfigBuilder::base(ServerItem("n", link)));
    const Json& stream = config.at("outbounds").at(0).at("streamSettings");
    const std::string path = trimmed(form.path);
    // Compares the whole object. The typed " /up " has to arrive as "/up", and an empty path
    // becomes "/".
    EXPECT_EQ(stream.at("httpupgradeSettings"),
              Json({{"host", trimmed(form.host)}, {"path", path.empty() ? "/" : path}}));
    if (stream.at("security") == "tls") {
        const std::string sni = trimmed(form.sni);
        // Here the server name does fall back to the host, unlike in the converter's own output,
        // where expectTransportCarried expects it to be empty.
        EXPECT_EQ(stream.at("tlsSettings").at("serverName"),
                  sni.empty() ? trimmed(form.host) : sni);
    }
}

TEST(LinkBuilder, EveryLinkConvertsBackToTheEnteredValues) {
    for (const Case& c : cases()) {
        // The helpers are shared, so a failure inside them would point to the same line for each
        // case. The trace adds the case and its expected link.
        SCOPED_TRACE(c.what + ": " + c.link);
        // The link is built again and not taken from the table, so what is read back is what the
        // form really writes.
        const std::string link = buildLink(c.form);
        expectCarried(c.form, link);
        // hasTransport() is asked as well because a form of a protocol without transport settings
        // can still hold a network choice, like the ss and hysteria2 cases that name ws.
        if (c.form.hasTransport() && c.form.network == "httpupgrade") {
            expectUpgradeCarried(c.form, link);
        }
    }
}

// --- the form as JSON, as the command line reads it

auto fields(const ManualServerForm& f) {
    // Compares forms field by field through a tuple of references. A new field of the form must be
    // added here, or a difference in it goes unseen. The references point into the argument, so
    // with a temporary form the result holds only until the end of the full expression and must
    // not be stored.
    return std::tie(f.protocol, f.network, f.security, f.flow, f.method, f.xhttpMode, f.fingerprint,
                    f.name, f.address, f.port, f.secret, f.host, f.path, f.serviceName, f.sni,
                    f.alpn, f.publicKey, f.shortId, f.spiderX);
}

TEST(ManualServerFormJson, MissingKeysAndNullsKeepTheInitialValues) {
    const ManualServerForm initial;
    EXPECT_EQ(fields(ManualServerForm::fromJson(Json::object())), fields(initial));
    // A null counts as a missing key: the port stays at its initial text instead of being refused
    // as a wrong type.
    const Json nulls = Json::parse(R"({"protocol":null,"port":null,"name":null})");
    EXPECT_EQ(fields(ManualServerForm::fromJson(nulls)), fields(initial));
}

TEST(ManualServerFormJson, ReadsEveryField) {
    // The values all differ from one another, so two fields read from each other's keys would show
    // up. The port is given as a JSON number and has to arrive as the text "8443".
    const Json json = Json::parse(R"({
        "protocol": "trojan", "network": "xhttp", "security": "reality",
        "flow": "xtls-rprx-vision", "method": "aes-128-gcm", "xhttpMode": "stream-one",
        "fingerprint": "edge", "name": "N", "address": "a.example.com", "port": 8443,
        "secret": "S", "host": "H", "path": "/P", "serviceName": "G", "sni": "I",
        "alpn": "h2", "publicKey": "K", "shortId": "D", "spiderX": "/X"
    })");
    const ManualServerForm expected{.protocol = "trojan",
                                    .network = "xhttp",
                                    .security = "reality",
                                    .flow = "xtls-rprx-vision",
                                    .method = "aes-128-gcm",
                                    .xhttpMode = "stream-one",
                                    .fingerprint = "edge",
                                    .name = "N",
                                    .address = "a.example.com",
                                    .port = "8443",
                                    .secret = "S",
                                    .host = "H",
                                    .path = "/P",
                                    .serviceName = "G",
                                    .sni = "I",
                                    .alpn = "h2",
                                    .publicKey = "K",
                                    .shortId = "D",
                                    .spiderX = "/X"};
    EXPECT_EQ(fields(ManualServerForm::fromJson(json)), fields(expected));

    // The port as typed text stays text, so it is trimmed like the other fields.
    const Json textPort = Json::parse(R"({"protocol":"ss","address":"h","port":" 08388 "})");
    // " 08388 " is kept as typed by fromJson and becomes 8388 in buildLink, which trims it and
    // writes the number. The name is missing, so the link ends in the address, #h.
    EXPECT_EQ(buildLink(ManualServerForm::fromJson(textPort)),
              "ss://MjAyMi1ibGFrZTMtYWVzLTEyOC1nY206@h:8388#h");
}

TEST(ManualServerFormJson, RejectsWrongTypesUnknownChoicesAndUnknownKeys) {
    struct Bad {
        std::string json;
        std::string message;
    };
    // Messages are compared in full, so adding a protocol or a security choice changes the
    // expected lists too. The misspelt "adress" must be refused: if it were ignored, the address
    // would stay empty with nothing to tell why. 1.5 is a number, but no integer.
    const Bad cases[] = {
        {R"([])", "the form must be an object"},
        {R"({"port": true})", R"("port" must be an integer or text)"},
        {R"({"port": 1.5})", R"("port" must be an integer or text)"},
        {R"({"name": 5})", R"("name" must be text)"},
        {R"({"sni": ["a"]})", R"("sni" must be text)"},
        {R"({"protocol": "wireguard"})",
         R"("protocol" must be one of "vless", "vmess", "trojan", "ss", "hysteria2")"},
        {R"({"security": "xtls"})", R"("security" must be one of "none", "tls", "reality")"},
        {R"({"adress": "example.com"})", R"(unknown form field "adress")"},
    };
    for (const Bad& bad : cases) {
        // EXPECT_THROW would check the type alone, and the text matters here too. An exception of
        // another type is not caught and ends the test, so each json text has to parse.
        try {
            ManualServerForm::fromJson(Json::parse(bad.json));
            // Reached only when fromJson accepted the form. It records the failure and lets the
            // loop go on.
            ADD_FAILURE() << "accepted " << bad.json;
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.what(), bad.message) << bad.json;
        }
    }
}

}  // namespace
}  // namespace zelvan

namespace zelvan {
namespace {

class ManualServerFormRules : public ::testing::Test {
protected:
    // problems() words its messages in the interface language, and the expected texts below are
    // the English ones.
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }
};

TEST_F(ManualServerFormRules, SwitchingTheProtocolRepairsWhatDependsOnIt) {
    struct SwitchCase {
        std::string what;
        ManualServerForm before;
        std::string protocol;
        // The state expected after the switch. The protocol above serves both as the argument and
        // as the expected value.
        std::string network, security, flow, port;
    };
    // A setting is replaced only where the new protocol cannot use it: xhttp falls back to tcp for
    // vmess, while ws survives the move to trojan. The port moves from 443 to 8388 for ss, but a
    // chosen 8443 stays, and going back to vless leaves 8388. For hysteria2 the unused grpc is
    // kept, yet "none" becomes "tls".
    const std::vector<SwitchCase> cases{
        {"xhttp is not for VMess", {.network = "xhttp"}, "vmess", "tcp", "tls", "", "443"},
        {"VMess has no REALITY", {.security = "reality"}, "vmess", "tcp", "tls", "", "443"},
        {"Trojan has no plain transport", {.security = "none"}, "trojan", "tcp", "tls", "", "443"},
        {"a flow is VLESS's alone",
         {.network = "ws", .flow = "xtls-rprx-vision"},
         "trojan",
         "ws",
         "tls",
         "",
         "443"},
        {"Shadowsocks leaves the HTTPS port", {}, "ss", "tcp", "tls", "", "8388"},
        {"a chosen port stays", {.port = "8443"}, "ss", "tcp", "tls", "", "8443"},
        {"the port is not restored",
         {.protocol = "ss", .port = "8388"},
         "vless",
         "tcp",
         "tls",
         "",
         "8388"},
        {"Hysteria2 keeps its settings hidden",
         {.network = "grpc", .security = "none"},
         "hysteria2",
         "grpc",
         "tls",
         "",
         "443"},
        {"VLESS keeps its flow",
         {.security = "reality", .flow = "xtls-rprx-vision"},
         "vless",
         "tcp",
         "reality",
         "xtls-rprx-vision",
         "443"},
    };
    for (const SwitchCase& c : cases) {
        // setProtocol changes the form in place, and the cases are const, so each one works on a
        // copy.
        ManualServerForm form = c.before;
        form.setProtocol(c.protocol);
        EXPECT_EQ(form.protocol, c.protocol) << c.what;
        EXPECT_EQ(form.network, c.network) << c.what;
        EXPECT_EQ(form.security, c.security) << c.what;
        EXPECT_EQ(form.flow, c.flow) << c.what;
        EXPECT_EQ(form.port, c.port) << c.what;
    }
}

TEST_F(ManualServerFormRules, ProblemsNameTheFieldAndTheRule) {
    using Problems = std::map<std::string, std::string>;
    // The starting point of the cases below. Name and SNI stay empty, since neither is required
    // while security is tls.
    const ManualServerForm valid{.address = "example.com", .secret = kUuid};
    struct ProblemCase {
        std::string what;
        ManualServerForm form;
        Problems problems;
    };
    // Returns a changed copy, so valid itself stays as it is and no case affects another. The auto
    // parameter is needed because each lambda has a type of its own.
    const auto with = [&](auto change) {
        ManualServerForm form = valid;
        change(form);
        return form;
    };
    // The maps are compared whole, so a problem beyond the expected ones fails a case too. They
    // are sorted by field name, which makes the order written here irrelevant. "pass word" is
    // reported for its space although the form still asks for a UUID.
    const std::vector<ProblemCase> cases{
        {"a valid form", valid, {}},
        {"an empty form",
         {},
         {{"address", "Enter the server address"}, {"secret", "Enter the UUID"}}},
        {"a scheme",
         with([](auto& f) { f.address = "https://example.com"; }),
         {{"address", "Domain or IP only, no https://"}}},
        {"a space",
         with([](auto& f) { f.address = "exa mple.com"; }),
         {{"address", "Domain or IP only, no https://"}}},
        {"port 0", with([](auto& f) { f.port = "0"; }), {{"port", "Port 1–65535"}}},
        {"port 65536", with([](auto& f) { f.port = "65536"; }), {{"port", "Port 1–65535"}}},
        {"port with spaces", with([](auto& f) { f.port = " 8443 "; }), {}},
        {"no password",
         with([](auto& f) {
             // Set directly and not through setProtocol, as nothing needs repair: tcp and tls suit
             // trojan too. The protocol changes the wording from UUID to password.
             f.protocol = "trojan";
             // A lone space is empty once trimmed, so the secret counts as missing and the message
             // is not the one about spaces.
             f.secret = " ";
         }),
         {{"secret", "Enter the password"}}},
        {"a space in the secret",
         with([](auto& f) { f.secret = "pass word"; }),
         {{"secret", "No spaces"}}},
        {"REALITY needs SNI and a key",
         with([](auto& f) { f.security = "reality"; }),
         {{"publicKey", "Required"}, {"sni", "Required"}}},
        {"TLS without SNI", with([](auto& f) { f.sni = ""; }), {}},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(c.form.problems(), c.problems) << c.what;
    }
}

}  // namespace
}  // namespace zelvan
