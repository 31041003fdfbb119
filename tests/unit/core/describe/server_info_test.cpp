/*
 * Checks how a server's JSON configuration is turned into text for the screens: a one-line label,
 * a subtitle, a list of labelled rows and indented JSON. The tests pass small configurations to
 * the ServerInfo functions and compare whole results, so the order of rows counts as well as their
 * content. Broken or oddly shaped input must still give a usable answer, be it a short label,
 * fewer rows or the raw text. Row labels depend on the current language, which the fixture sets
 * for each test.
 */
#include "core/describe/server_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/lang.h"

namespace zelvan {
namespace {

using Rows = std::vector<ServerInfo::Row>;

// Wraps an array of outbounds in the smallest configuration around it: "[]" becomes
// {"outbounds":[]}. The text is not checked here, so a test can pass entries of a wrong type.
ServerItem jsonServer(const std::string& outbounds) {
    return ServerItem("s", std::nullopt, R"({"outbounds":)" + outbounds + "}");
}

// English is set before each test because the expected row labels are English, and the
// process-wide setting is put back afterwards for the tests that follow.
class ServerInfoTest : public ::testing::Test {
protected:
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }
};

TEST_F(ServerInfoTest, LabelsNameProtocolTransportAndSecurity) {
    struct Case {
        std::string outbounds;
        std::string label;
    };
    // The label describes the first outbound that is a real proxy: freedom is passed over for
    // vless, but with only freedom and blackhole the first one is used. Transport names are
    // unified, so raw reads TCP, splithttp reads XHTTP and h2 reads HTTP. A missing or malformed
    // streamSettings counts as TCP, and security "none" adds no part. A missing protocol shows as
    // "?", and with no usable outbound only "JSON" is left.
    const Case cases[] = {
        {R"([{"protocol":"freedom"},{"protocol":"vless","streamSettings":{"network":"raw","security":"reality"}}])",
         "VLESS / TCP / REALITY | JSON"},
        {R"([{"protocol":"freedom"},{"protocol":"blackhole"}])", "FREEDOM / TCP | JSON"},
        {R"([{"protocol":"shadowsocks"}])", "ShadowSocks / TCP | JSON"},
        {R"([{"protocol":"trojan","streamSettings":{"network":"splithttp","security":"TLS"}}])",
         "TROJAN / XHTTP / TLS | JSON"},
        {R"([{"protocol":"vmess","streamSettings":{"network":"h2","security":"none"}}])",
         "VMESS / HTTP | JSON"},
        {R"([{"tag":"x"}])", "? / TCP | JSON"},
        {R"([{"protocol":"WireGuard","streamSettings":"bad"}])", "WireGuard / TCP | JSON"},
        {R"([])", "JSON"},
        {R"([1,2])", "JSON"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerInfo::label(jsonServer(c.outbounds)), c.label) << c.outbounds;
    }
    // Text that does not parse gets the same label as a configuration without outbounds.
    EXPECT_EQ(ServerInfo::label(ServerItem("x", std::nullopt, "{not json")), "JSON");
}

TEST_F(ServerInfoTest, LabelIsComputedOncePerItem) {
    ServerItem item = jsonServer(R"([{"protocol":"vless"}])");
    EXPECT_EQ(ServerInfo::label(item), "VLESS / TCP | JSON");
    // The label was already computed, so the new JSON does not show in it. Code that changes an
    // item's configuration after its label was read keeps getting the old label.
    item.json = R"({"outbounds":[{"protocol":"trojan"}]})";
    EXPECT_EQ(ServerInfo::label(item), "VLESS / TCP | JSON");
}

TEST_F(ServerInfoTest, SubtitlePrefersTheDescription) {
    ServerItem item = jsonServer(R"([{"protocol":"vless"}])");
    // An empty description counts as none, so the subtitle falls back to the label.
    item.description = "";
    EXPECT_EQ(ServerInfo::subtitle(item), "VLESS / TCP | JSON");
    item.description = "Fast";
    EXPECT_EQ(ServerInfo::subtitle(item), "Fast");
}

TEST_F(ServerInfoTest, FieldsOfARealityServer) {
    // Values that say nothing are included on purpose: encryption "none", header type "none" and
    // allowInsecure false must not give rows.
    const ServerItem item = jsonServer(R"([{"protocol":"vless","settings":{"vnext":[{
        "address":"example.com","port":443,"users":[{"id":"uuid-1","encryption":"none",
        "flow":"xtls-rprx-vision"}]}]},"streamSettings":{"network":"tcp","security":"reality",
        "tcpSettings":{"header":{"type":"none"}},"realitySettings":{"serverName":"sni.example",
        "fingerprint":"chrome","publicKey":"PBK","shortId":"ab","spiderX":"/","allowInsecure":false}}}])");
    // Rows go from the server's address through the user's fields and the transport to security,
    // and this order is part of the comparison.
    EXPECT_EQ(ServerInfo::fields(item), (Rows{{"Protocol", "VLESS"},
                                              {"Address", "example.com"},
                                              {"Port", "443"},
                                              {"UUID", "uuid-1"},
                                              {"Flow", "xtls-rprx-vision"},
                                              {"Transport", "TCP"},
                                              {"Security", "REALITY"},
                                              {"SNI", "sni.example"},
                                              {"Fingerprint", "chrome"},
                                              {"Public key", "PBK"},
                                              {"Short ID", "ab"},
                                              {"SpiderX", "/"}}));
}

TEST_F(ServerInfoTest, FieldsOfTransportsAndTls) {
    // The port is a string here and a number in the test above; both print the same way.
    const ServerItem item = jsonServer(R"([{"protocol":"vmess","settings":{"vnext":[{
        "address":"1.2.3.4","port":"8443","users":[{"id":"u","security":"aes-128-gcm"}]}]},
        "streamSettings":{"network":"ws","security":"tls","wsSettings":{"path":"/ws",
        "headers":{"Host":"cdn.example"}},"tlsSettings":{"alpn":["h2","http/1.1"],
        "allowInsecure":true,"pinnedPeerCertSha256":"abc"}}}])");
    // The ALPN list is joined with a comma and a space, and the true flag becomes the word "yes".
    // The user's own security field appears as Encryption, apart from the stream's Security row.
    EXPECT_EQ(ServerInfo::fields(item), (Rows{{"Protocol", "VMESS"},
                                              {"Address", "1.2.3.4"},
                                              {"Port", "8443"},
                                              {"UUID", "u"},
                                              {"Encryption", "aes-128-gcm"},
                                              {"Transport", "WS"},
                                              {"Host", "cdn.example"},
                                              {"Path", "/ws"},
                                              {"Security", "TLS"},
                                              {"ALPN", "h2, http/1.1"},
                                              {"Allow insecure", "yes"},
                                              {"Pinned certificate", "abc"}}));
}

TEST_F(ServerInfoTest, FieldsSkipWhatCannotBeRead) {
    struct Case {
        std::string outbounds;
        Rows rows;
    };
    // One malformed part costs only its own rows: the trojan entry has an array, a string and a
    // number where objects belong, yet its protocol, transport and security remain. The hysteria
    // entry takes its password from the transport settings, so that row follows Transport, and its
    // empty security gives no row.
    const Case cases[] = {
        // A vmess user with the automatic cipher shows no encryption row.
        {R"([{"protocol":"vmess","settings":{"vnext":[{"users":[{"id":"u","security":"auto"}]}]}}])",
         {{"Protocol", "VMESS"}, {"UUID", "u"}, {"Transport", "TCP"}}},
        // Shadowsocks keeps its fields on the server entry.
        {R"([{"protocol":"shadowsocks","settings":{"servers":[{"address":"h","port":1,
            "method":"aes-256-gcm","password":"p"}]}}])",
         {{"Protocol", "ShadowSocks"},
          {"Address", "h"},
          {"Port", "1"},
          {"Password", "p"},
          {"Method", "aes-256-gcm"},
          {"Transport", "TCP"}}},
        // Entries of the wrong shape are read as empty.
        {R"([{"protocol":"trojan","settings":[1],"streamSettings":{"network":"ws",
            "wsSettings":"x","security":"tls","tlsSettings":7}}])",
         {{"Protocol", "TROJAN"}, {"Transport", "WS"}, {"Security", "TLS"}}},
        {R"([{"protocol":"hysteria","settings":{"address":"h","port":443},"streamSettings":{
            "network":"hysteria","hysteriaSettings":{"auth":"secret","up":"10 mbps"},
            "security":""}}])",
         {{"Protocol", "HYSTERIA"},
          {"Address", "h"},
          {"Port", "443"},
          {"Transport", "HYSTERIA"},
          {"Password", "secret"},
          {"Up", "10 mbps"}}},
        {R"([{"protocol":"vless","streamSettings":{"network":"tcp","tcpSettings":{
            "header":{"type":"http"}}}}])",
         {{"Protocol", "VLESS"}, {"Transport", "TCP"}, {"Header type", "http"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerInfo::fields(jsonServer(c.outbounds)), c.rows) << c.outbounds;
    }
    // Without valid JSON there is nothing to describe, so the list is empty and does not even hold
    // a protocol row.
    EXPECT_TRUE(ServerInfo::fields(ServerItem("x", std::nullopt, "[")).empty());
}

TEST_F(ServerInfoTest, FieldLabelsFollowTheLanguage) {
    Lang::setCurrent("ru");
    const Rows rows = ServerInfo::fields(jsonServer(R"([{"protocol":"vless"}])"));
    // Only the label is translated; the protocol's name stays the same in each language.
    EXPECT_EQ(rows.front(), (ServerInfo::Row{"Протокол", "VLESS"}));
}

TEST_F(ServerInfoTest, PrettyJsonFallsBackToTheRawText) {
    // Text that cannot be parsed comes back unchanged, so the user still sees what is stored.
    EXPECT_EQ(ServerInfo::prettyJson(ServerItem("x", std::nullopt, "{not json")), "{not json");
    EXPECT_EQ(ServerInfo::prettyJson(ServerItem("x", std::nullopt, R"({"a":[],"b":{}})")),
              "{\n  \"a\": [],\n  \"b\": {}\n}");
    // With no JSON given and a link of an unknown scheme there is nothing to print, and the result
    // is empty.
    EXPECT_EQ(ServerInfo::prettyJson(ServerItem("x", "unknown://x")), "");
}

}  // namespace
}  // namespace zelvan
