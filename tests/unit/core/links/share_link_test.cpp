#include "core/links/share_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "text/base64.h"

namespace zelvan {
namespace {

constexpr const char* kId = "b831381d-6324-4d53-ad4f-8cda48b30811";

std::string vless(const std::string& rest) {
    return std::string("vless://") + kId + "@" + rest;
}

std::string vmess(std::string_view json) {
    return "vmess://" + base64::encode(json);
}

// ---- full configurations against golden files ------------------------------------------

struct GoldenCase {
    std::string name;  // file name without ".json"
    std::string link;
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<GoldenCase> goldenCases() {
    const std::string vmessId = std::string("\"id\":\"") + kId + "\"";
    return {
        {"vless_tcp_plain", vless("Example.COM#plain")},
        {"vless_tcp_http_tls",
         vless("example.com:8443?type=tcp&headerType=http&host=a.example.com%2Cb.example.com"
               "&path=%2Fone,%2Ftwo&security=tls&fp=chrome&alpn=h2%2Chttp%2F1.1")},
        {"vless_tcp_http_empty", vless("example.com:80?type=tcp&headerType=http&host=&path=")},
        {"vless_tcp_http_defaults_tls", vless("example.com:80?headerType=http&security=tls")},
        {"vless_tcp_reality_vision",
         vless("example.com:443?security=reality&encryption=none&flow=xtls-rprx-vision&type=tcp"
               "&sni=www.example.org&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"
               "&sid=6ba85179e30d4fc2&spx=%2F&alpn=h2")},
        {"vless_reality_defaults", vless("example.com?security=reality")},
        {"vless_ws_tls",
         vless("example.com:443?type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example.com&security=tls"
               "&alpn=&pcs=AB%3ACD&pinSHA256=unused&vcn=cdn.example.com")},
        {"vless_ws_defaults", vless("example.com:80?type=ws")},
        {"vless_h2_tls",
         vless("example.com:443?type=h2&host=a.example.com,b.example.com&path=%2Fh2&security=tls"
               "&pcs=&pinSHA256=PIN")},
        {"vless_http_defaults", vless("example.com:443?type=http&security=tls&sni=s.example.com")},
        {"vless_kcp", vless("example.com:4000?type=kcp&headerType=wechat-video&seed=s33d")},
        {"vless_kcp_defaults", vless("example.com:4000?type=kcp&seed=")},
        {"vless_quic_tls",
         vless("example.com:443?type=quic&quicSecurity=aes-128-gcm&key=k3y&headerType=srtp"
               "&security=tls&sni=q.example.com")},
        {"vless_quic_defaults", vless("example.com:443?type=quic")},
        {"vless_grpc_reality",
         vless("example.com:443?type=grpc&serviceName=svc&mode=multi&host=g.example.com"
               "&security=reality&pbk=PBK&sid=ab&fp=chrome")},
        {"vless_grpc_defaults", vless("example.com:443?type=grpc&mode=gun&security=tls")},
        {"vless_xhttp_tls",
         vless("example.com:443?type=xhttp&path=%2Fx&host=x.example.com&mode=packet-up"
               "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22noGRPCHeader%22%3Afalse%7D"
               "&security=tls")},
        {"vless_splithttp_defaults",
         vless("example.com:443?type=splithttp&path=&mode=&extra=%7Bbad")},
        {"vless_httpupgrade_tls",
         vless("example.com:443?type=httpupgrade&host=u.example.com&path=%2Fu&security=tls")},
        {"vless_ipv6",
         vless("[2001:DB8::1]:8443?encryption=aes-128-gcm&flow=&type=tcp&security=none")},

        {"vmess_ws_tls",
         vmess(R"({"v":"2","ps":"name","add":"vm.example.com","port":"8443",)" + vmessId +
               R"(,"aid":"0","scy":"","net":"ws","type":"none","host":"cdn.example.com",)"
               R"("path":"/vm","tls":"tls","sni":"","alpn":"h2,http/1.1","fp":"firefox",)"
               R"("pcs":"","pinSHA256":"PIN"})")},
        {"vmess_tcp_minimal", vmess(R"({"net":"tcp"})")},
        {"vmess_tcp_http", vmess(R"({"add":"203.0.113.7","port":80,)" + vmessId +
                                 R"(,"aid":"abc","scy":"aes-128-gcm","net":"tcp","type":"http",)"
                                 R"("host":"h.example.com","path":"/p","tls":""})")},
        {"vmess_grpc_reality",
         vmess(R"({"add":"g.example.com","port":443,)" + vmessId +
               R"(,"aid":2,"net":"grpc","type":"multi","host":"g.example.com","path":"svc",)"
               R"("tls":"reality","fp":"chrome","pbk":"ignored","sid":"ignored"})")},
        {"vmess_kcp", vmess(R"({"add":"k.example.com","port":"4000",)" + vmessId +
                            R"(,"net":"kcp","type":"dtls","path":"s33d"})")},
        {"vmess_quic_tls",
         vmess(R"({"add":"q.example.com","port":"443",)" + vmessId +
               R"(,"net":"quic","type":"none","host":"chacha20-poly1305","path":"k3y",)"
               R"("tls":"tls","sni":"q.example.com"})")},
        {"vmess_h2_tls", vmess(R"({"add":"h.example.com","port":"443",)" + vmessId +
                               R"(,"net":"h2","host":"a.example.com,b.example.com",)"
                               R"("path":"/h2","tls":"tls"})")},
        {"vmess_splithttp_tls",
         vmess(R"({"add":"x.example.com","port":"443",)" + vmessId +
               R"(,"net":"splithttp","type":"stream-up","host":"x.example.com","path":"",)"
               R"("tls":"tls","alpn":""})")},

        {"trojan_no_query", "trojan://secret@t.example.com#t"},
        {"trojan_ws",
         "trojan://p%40ss+w@t.example.com:8443?type=ws&path=%2Ft&host=cdn.example.com"},
        {"trojan_tcp_reality",
         "trojan://secret@t.example.com:443?security=reality&sni=r.example.com&pbk=PBK"
         "&flow=xtls-rprx-vision"},
        {"trojan_grpc_none",
         "trojan://secret@t.example.com:443?type=grpc&serviceName=s&security=none"},

        {"ss_base64", "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@ss.example.com:8388#name"},
        {"ss_base64_slash", "ss://YWVzLTI1Ni1nY206Pz8/Pj4+fn4=@ss.example.com:8388#slash"},
        {"ss_plain", "ss://2022-blake3-aes-128-gcm:a2V5%2Bw%3D%3D@ss.example.com:8388"},
        {"ss_no_userinfo", "ss://ss.example.com:8388"},
        {"ss_ws_tls",
         "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ=@ss.example.com:443?type=ws&path=%2Fs"
         "&host=h.example.com&security=tls"},

        {"socks_auth", "socks://dXNlcjpwYXNz@s.example.com:1080"},
        {"socks_no_auth", "socks://s.example.com:1080?type=ws&security=tls"},

        {"hysteria2_full",
         "hysteria2://p%40ss@h.example.com:8443?sni=s.example.com&fp=chrome&pinSHA256=PIN"
         "&vcn=v.example.com&udpIdleTimeout=60"
         "&masquerade=%7B%22type%22%3A%22proxy%22%2C%22url%22%3A%22https%3A%2F%2Fexample.org%22%7D"
         "&fm=%7B%22udp%22%3A%5B%7B%22type%22%3A%22salamander%22%7D%5D%7D"},
        {"hysteria_minimal", "hysteria://h.example.com"},
        {"hy2_upper_none",
         "HY2://secret@[::1]:4443?security=none&sni=&fp=&udp_idle_timeout=30&masquerade=notjson"
         "&fm=%5B1%5D"},
    };
}

std::string goldenPath(const std::string& name) {
    return std::string(ZELVAN_TEST_DATA_DIR) + "/share_link/" + name + ".json";
}

bool updatingGoldens() {
    const char* flag = std::getenv("UPDATE_GOLDENS");
    return flag != nullptr && std::string_view(flag) == "1";
}

class ShareLinkGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(ShareLinkGolden, FullConfigurationMatchesGoldenText) {
    const GoldenCase& c = GetParam();
    const std::string actual = convertShareLink(c.link);
    const std::string path = goldenPath(c.name);
    if (updatingGoldens()) {
        std::ofstream(path, std::ios::binary) << actual << '\n';
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing golden " << path;
    std::stringstream buffer;
    buffer << file.rdbuf();
    std::string expected = buffer.str();
    if (expected.ends_with('\n')) {
        expected.pop_back();
    }
    EXPECT_EQ(actual, expected) << c.link;
}

INSTANTIATE_TEST_SUITE_P(Links, ShareLinkGolden, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             return param.param.name;
                         });

// ---- failures ----------------------------------------------------------------------------

TEST(ShareLink, RejectsWhatItCannotRead) {
    struct Case {
        std::string link;
        LinkError::Kind kind;
    };
    using K = LinkError::Kind;
    const Case cases[] = {
        {"", K::InvalidArgument},
        {"http://example.com", K::InvalidArgument},
        {"wireguard://key@example.com:51820", K::InvalidArgument},
        {"vless:" + std::string(kId) + "@example.com", K::InvalidArgument},  // no "://"
        // Only the hysteria handler reads an upper-case scheme.
        {"VLESS://" + std::string(kId) + "@example.com", K::InvalidArgument},
        {"Trojan://secret@example.com", K::InvalidArgument},
        {"SS://YWVzLTI1Ni1nY206cGFzc3dvcmQ@example.com", K::InvalidArgument},
        {"SOCKS://example.com:1080", K::InvalidArgument},
        {"VMESS://" + base64::encode(R"({"net":"tcp"})"), K::InvalidArgument},
        // Unreadable URIs.
        {vless("example.com:99999"), K::InvalidArgument},
        {vless("[2001:db8::1:443"), K::InvalidArgument},
        {"trojan://pa%zzss@example.com", K::InvalidArgument},
        {"ss://aes-128-gcm:50%@example.com", K::InvalidArgument},
        {"hy2://secret@example.com:port", K::InvalidArgument},
        // vmess payloads that are not Base64 of a JSON object.
        {"vmess://not base64!", K::InvalidArgument},
        {"vmess://" + base64::encode("[1,2]"), K::InvalidArgument},
        {"vmess://" + base64::encode("{\"net\":"), K::InvalidArgument},
        {"vmess://" + base64::encode("\xff\xfe{}"), K::InvalidArgument},
        {"vmess://", K::InvalidArgument},
        // vmess fields of the wrong type.
        {vmess(R"({"add":"example.com"})"), K::Type},
        {vmess(R"({"net":null})"), K::Type},
        {vmess(R"({"net":5})"), K::Type},
        {vmess(R"({"net":"ws","type":1})"), K::Type},
        {vmess(R"({"net":"ws","host":["a"]})"), K::Type},
        {vmess(R"({"net":"ws","path":{}})"), K::Type},
        {vmess(R"({"net":"tcp","tls":true})"), K::Type},
        {vmess(R"({"net":"tcp","alpn":2})"), K::Type},
        {vmess(R"({"net":"tcp","fp":false})"), K::Type},
        {vmess(R"({"net":"tcp","add":1234})"), K::Type},
        // socks credentials.
        {"socks://not*base64@example.com:1080", K::Format},
        {"socks://dXNlcjpwYXM@example.com:1080", K::Format},  // no "=" is added
        {"socks:////46eA==@example.com:1080", K::Format},     // not UTF-8
        {"socks://dXNlcg==@example.com:1080", K::Range},      // "user", no ":"
    };
    for (const Case& c : cases) {
        try {
            (void)convertShareLink(c.link);
            ADD_FAILURE() << "accepted " << c.link;
        } catch (const LinkError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.link << ": " << e.what();
            if (c.kind == K::InvalidArgument) {
                EXPECT_STREQ(e.what(), "url is invalid") << c.link;
            }
        }
    }
}

TEST(ShareLink, SocksErrorsDoNotQuoteTheCredentials) {
    try {
        (void)convertShareLink("socks://c2VjcmV0@example.com:1080");  // "secret"
        FAIL() << "accepted";
    } catch (const LinkError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("c2VjcmV0"), std::string::npos) << e.what();
    }
}

// ---- details the golden files do not isolate ----------------------------------------------

const Json& proxyOf(const Json& config) {
    return config.at("outbounds").at(0);
}

TEST(ShareLink, ReadsShadowsocksCredentialsInEveryWrittenForm) {
    struct Case {
        std::string userInfo;
        std::string method;
        std::string password;
    };
    const Case cases[] = {
        {"YWVzLTI1Ni1nY206cGFzc3dvcmQ=", "aes-256-gcm", "password"},
        {"YWVzLTI1Ni1nY206Pz8_Pj4-fn4", "aes-256-gcm", "\?\?\?>>>~~"},  // URL-safe, unpadded
        {"YWVzLTI1Ni1nY20", "aes-256-gcm", ""},                         // Base64 without ":"
        {"aes-128-gcm:pa%3Ass%40x", "aes-128-gcm", "pa:ss@x"},          // plain, escaped
        {"chacha20-ietf-poly1305:a+b", "chacha20-ietf-poly1305", "a+b"},
        {"aes-128-gcm:%FF", "aes-128-gcm", "%FF"},  // escapes that are not UTF-8 stay
        {"not!base64", "none", ""},
        {"_w", "none", ""},  // Base64 of a byte that is not UTF-8
        {"", "none", ""},
    };
    for (const Case& c : cases) {
        const Json config = shareLinkConfig("ss://" + c.userInfo + "@example.com:8388");
        const Json& server = proxyOf(config).at("settings").at("servers").at(0);
        EXPECT_EQ(server.at("method"), c.method) << c.userInfo;
        EXPECT_EQ(server.at("password"), c.password) << c.userInfo;
    }
}

TEST(ShareLink, DecodesPercentEscapesOnlyInTrojanAndHysteriaCredentials) {
    struct Case {
        std::string link;
        std::string expected;
    };
    const auto trojanPassword = [](const Json& config) {
        return proxyOf(config).at("settings").at("servers").at(0).at("password");
    };
    const auto hysteriaAuth = [](const Json& config) {
        return proxyOf(config).at("streamSettings").at("hysteriaSettings").at("auth");
    };
    const auto vlessId = [](const Json& config) {
        return proxyOf(config).at("settings").at("vnext").at(0).at("users").at(0).at("id");
    };
    EXPECT_EQ(trojanPassword(shareLinkConfig("trojan://p%40ss%2Fw%3F@example.com")), "p@ss/w?");
    EXPECT_EQ(trojanPassword(shareLinkConfig("trojan://a+b@example.com")), "a+b");
    EXPECT_EQ(trojanPassword(shareLinkConfig("trojan://%FF%FE@example.com")), "%FF%FE");
    EXPECT_EQ(hysteriaAuth(shareLinkConfig("hy2://p%3Ass%23@example.com")), "p:ss#");
    EXPECT_EQ(hysteriaAuth(shareLinkConfig("hysteria://p%20w@example.com")), "p w");
    EXPECT_EQ(vlessId(shareLinkConfig("vless://a%40b@example.com")), "a%40b");
}

TEST(ShareLink, SocksCredentialsMayHoldBase64Slashes) {
    const Json config = shareLinkConfig("socks://bWU6Pz8/@example.com:1080");  // "me:???"
    const Json& server = proxyOf(config).at("settings").at("servers").at(0);
    EXPECT_EQ(server.at("address"), "example.com");
    EXPECT_EQ(server.at("port"), 1080);
    EXPECT_EQ(server.at("users").at(0).at("user"), "me");
    EXPECT_EQ(server.at("users").at(0).at("pass"), "???");
}

TEST(ShareLink, HysteriaSchemesReadAnyCase) {
    const std::pair<std::string, int> cases[] = {
        {"HYSTERIA2://a@example.com", 2},
        {"Hy2://a@example.com", 2},
        {"HYSTERIA://a@example.com", 1},
        {"hY://a@example.com", 1},
    };
    for (const auto& [link, version] : cases) {
        const Json config = shareLinkConfig(link);
        EXPECT_EQ(proxyOf(config).at("settings").at("version"), version) << link;
        EXPECT_EQ(proxyOf(config).at("settings").at("address"), "example.com") << link;
    }
}

TEST(ShareLink, VmessNumbersAndEncodings) {
    struct Case {
        std::string link;
        Json port;
        Json alterId;
    };
    const std::string fields = R"({"add":"example.com","port":"x8443","aid":"3","net":"tcp"})";
    const Case cases[] = {
        {vmess(fields), 443, 3},
        {vmess(R"({"port":"","aid":-1,"net":"tcp"})"), 443, -1},
        {vmess(R"({"port":8443.5,"aid":null,"net":"tcp"})"), 443, 0},
        // URL-safe alphabet without padding reads the same.
        {"vmess://" + base64::encodeUrlSafe(R"({"port":"2053","net":"tcp","ps":"?~>>"})", false),
         2053, 0},
    };
    for (const Case& c : cases) {
        const Json config = shareLinkConfig(c.link);
        const Json& server = proxyOf(config).at("settings").at("vnext").at(0);
        EXPECT_EQ(server.at("port"), c.port) << c.link;
        EXPECT_EQ(server.at("users").at(0).at("alterId"), c.alterId) << c.link;
    }
}

TEST(ShareLink, QueryValuesAreDecodedAndTheFirstOfEqualNamesWins) {
    const Json config =
        shareLinkConfig(vless("example.com?type=ws&path=%2Fa+b%2Bc&type=grpc&host=h&host=x"));
    const Json& stream = proxyOf(config).at("streamSettings");
    EXPECT_EQ(stream.at("network"), "ws");
    EXPECT_EQ(stream.at("wsSettings").at("path"), "/a b+c");
    EXPECT_EQ(stream.at("wsSettings").at("headers").at("Host"), "h");
}

TEST(ShareLink, DecodedJsonParametersArePrunedToo) {
    const Json xhttp =
        shareLinkConfig(vless("example.com?type=xhttp&extra=%7B%22a%22%3Anull%2C"
                              "%22b%22%3A%7B%7D%2C%22c%22%3A%5B%5D%7D"));
    EXPECT_FALSE(proxyOf(xhttp).at("streamSettings").at("xhttpSettings").contains("extra"));

    const Json hysteria = shareLinkConfig(
        "hy2://a@example.com?fm=%7B%22udp%22%3A%5Bnull%5D%7D&masquerade=%7B%22x%22%3A%22%22%7D");
    const Json& stream = proxyOf(hysteria).at("streamSettings");
    EXPECT_FALSE(stream.contains("finalmask"));
    EXPECT_EQ(stream.at("hysteriaSettings").at("masquerade"), Json::object({{"x", ""}}));
}

TEST(ShareLink, HysteriaIdleTimeoutFallsBackToTheSnakeCaseName) {
    const auto timeout = [](const std::string& query) {
        const Json config = shareLinkConfig("hy2://a@example.com?" + query);
        const Json& settings = proxyOf(config).at("streamSettings").at("hysteriaSettings");
        return settings.value("udpIdleTimeout", Json());
    };
    EXPECT_EQ(timeout("udpIdleTimeout=5&udp_idle_timeout=7"), 5);
    EXPECT_EQ(timeout("udpIdleTimeout=x&udp_idle_timeout=7"), 7);
    EXPECT_EQ(timeout("udpIdleTimeout=x"), Json());
}

}  // namespace
}  // namespace zelvan
