/*
 * Feeds proxy share links to the converter and pins the result, either a JSON configuration or a
 * LinkError with a given kind and text. Golden tests and refusal tests go through
 * convertShareLink, while tests that look at single values take the JSON tree from shareLinkConfig
 * and read below its first outbound. Link tables go mostly through expectFields and expectErrors,
 * or through a loop inside the test, and those two helpers carry on after a failed row. Two things
 * outside the tests change what they do: the UPDATE_GOLDENS variable, which turns golden
 * comparison into rewriting, and the current language, which one test switches and then puts back.
 */
#include "core/links/share_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_parser.h"
#include "text/base64.h"
#include "text/uri.h"

namespace zelvan {
namespace {

// The id reaches the configuration as the user's id, so changing it means regenerating the golden
// files of the links that carry it.
constexpr const char* kId = "b831381d-6324-4d53-ad4f-8cda48b30811";

// `rest` starts right after the "@", so a caller chooses host, port, query and name freely.
// Nothing is escaped here: vless("h:80?path=%2Fa") keeps "%2F" as written, and a raw space or NUL
// passes through, which the bad-address rows rely on.
std::string vless(const std::string& rest) {
    return std::string("vless://") + kId + "@" + rest;
}

// The payload is encoded without being checked, so rows can pass objects with wrong types. A
// "#name" has to be appended to the result, since text inside `json` becomes part of the Base64.
std::string vmess(std::string_view json) {
    return "vmess://" + base64::encode(json);
}

// The proxy outbound's value at `pointer` (below "/outbounds/0"); null when it is absent.
Json proxyField(const Json& config, const std::string& pointer) {
    // `pointer` must be empty or begin with "/", because it is glued to the index:
    // "/settings/vnext/0/port" becomes "/outbounds/0/settings/vnext/0/port". The contains() check
    // comes first because at() throws on a path that is not there. A key that is present with the
    // value null gives the same result as an absent one.
    const Json::json_pointer path("/outbounds/0" + pointer);
    return config.contains(path) ? config.at(path) : Json();
}

// A link and one value of its proxy outbound.
struct FieldCase {
    std::string link;
    std::string pointer;  // below the proxy outbound, e.g. "/streamSettings/network"
    Json expected;        // null: the key is absent
};

// Each row converts its link afresh and looks at one value, so a link that needs several checks is
// repeated with different pointers.
void expectFields(const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        // The expectation below does not name the row, so the trace adds link and pointer to
        // whatever fails in this pass.
        SCOPED_TRACE(c.link + "  " + c.pointer);
        try {
            EXPECT_EQ(proxyField(shareLinkConfig(c.link), c.pointer), c.expected);
        } catch (const LinkError& e) {
            // Catching LinkError inside the loop turns a refused link into a failure of its own
            // row, and the rows after it still run.
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// A link and the error it must give.
struct ErrorCase {
    // The message is compared whole, so rewording an error in the converter breaks the rows that
    // quote it.
    std::string link;
    LinkError::Kind kind;
    std::string message;
};

// The counterpart of expectFields for links that must be refused. It goes through
// convertShareLink, so it covers the path that produces text, not just the JSON tree.
void expectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.link);
        try {
            (void)convertShareLink(c.link);
            // Reached only when the conversion returned normally. ADD_FAILURE does not leave the
            // function, so the remaining rows are still checked.
            ADD_FAILURE() << "accepted";
        } catch (const LinkError& e) {
            // The error's text is streamed here because a wrong kind alone says little about which
            // check refused the link.
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Full error texts shared by the tables below. This one goes with Kind::Unsupported, the next
// three with Kind::InvalidArgument. The language test spells the same sentences out again, so a
// rewording has to be made there too.
const std::string kDropped = "this transport is not supported by the core";
const std::string kBadPort = "the port must be a whole number from 1 to 65535";
const std::string kNoAddress = "the server address is missing";
const std::string kBadAddress = "the server address holds a space or a control character";

// ---- full configurations against golden files ------------------------------------------

struct GoldenCase {
    // Also serves as the test's name suffix, and GoogleTest accepts only letters, digits and
    // underscores there and refuses duplicates.
    std::string name;  // file name without ".json"
    std::string link;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// GoldenCase. With it a parameter prints as its short name and not as a dump of its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row needs a file of the same name among the golden files. A new row gets its file from a
// run with UPDATE_GOLDENS=1, after which the written text should be read through, since later runs
// take it as the truth.
std::vector<GoldenCase> goldenCases() {
    // A bare `"id":"..."` member without commas. The raw string pieces around it have to supply
    // the comma on either side.
    const std::string vmessId = std::string("\"id\":\"") + kId + "\"";
    // Most transports have a full row and a sparse one, so both given values and defaults are
    // pinned. Some rows hold values that cannot be used and must still convert: "extra=%7Bbad"
    // decodes to "{bad", "masquerade=notjson" is not JSON, and "fm=%5B1%5D" is the array [1] and
    // not an object. A change that starts refusing such links shows up as an uncaught LinkError in
    // that row's test.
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
        {"vless_kcp", vless("example.com:4000?type=kcp&headerType=wechat-video&seed=s33d")},
        {"vless_kcp_defaults", vless("example.com:4000?type=kcp&seed=")},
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
        {"vmess_tcp_minimal", vmess(R"({"add":"example.com"})")},
        {"vmess_tcp_http", vmess(R"({"add":"203.0.113.7","port":80,)" + vmessId +
                                 R"(,"aid":"abc","scy":"aes-128-gcm","net":"tcp","type":"http",)"
                                 R"("host":"h.example.com","path":"/p","tls":""})")},
        {"vmess_grpc_reality",
         vmess(R"({"add":"g.example.com","port":443,)" + vmessId +
               R"(,"aid":2,"net":"grpc","type":"multi","host":"g.example.com","path":"svc",)"
               R"("tls":"reality","fp":"chrome","pbk":"PBK","sid":"ab"})")},
        {"vmess_kcp", vmess(R"({"add":"k.example.com","port":"4000",)" + vmessId +
                            R"(,"net":"kcp","type":"dtls","path":"s33d"})")},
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
        {"ss_obfs_http",
         "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@ss.example.com:8388/"
         "?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dwww.example.org#o"},
        {"ss_v2ray_plugin_tls",
         "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@ss.example.com:443"
         "?plugin=v2ray-plugin%3Btls%3Bhost%3Dcdn.example.com%3Bpath%3D%2Fws%3Bmode%3Dwebsocket"},
        {"ss_ws_tls",
         "ss://YWWfMOF6Tl7pE849uLWfn5dhhoY=@ss.example.com:443?type=ws&path=%2Fs"
         "&host=h.example.com&security=tls"},

        {"socks_auth", "socks://dXNlcjpwYXNz@s.example.com:1080"},
        {"socks_no_auth", "socks://s.example.com:1080?type=ws&security=tls"},

        {"hysteria2_full",
         "hysteria2://p%40ss@h.example.com:8443?sni=s.example.com&fp=chrome&pinSHA256=PIN"
         "&vcn=v.example.com&udpIdleTimeout=60"
         "&masquerade=%7B%22type%22%3A%22proxy%22%2C%22url%22%3A%22https%3A%2F%2Fexample.org%22%7D"
         "&fm=%7B%22udp%22%3A%5B%7B%22type%22%3A%22salamander%22%7D%5D%7D"},
        {"hysteria2_salamander_alpn",
         "hysteria2://secret@h.example.com:8443?sni=h.example.com&alpn=h3%2Ch2&obfs=salamander"
         "&obfs-password=m%40sk#h"},
        {"hy2_upper_none",
         "HY2://secret@[::1]:4443?security=none&sni=&fp=&udp_idle_timeout=30&masquerade=notjson"
         "&fm=%5B1%5D"},
    };
}

// ZELVAN_TEST_DATA_DIR is a macro the build has to define as a string. The name "vless_kcp" gives
// that directory followed by "/share_link/vless_kcp.json".
std::string goldenPath(const std::string& name) {
    return std::string(ZELVAN_TEST_DATA_DIR) + "/share_link/" + name + ".json";
}

// Only the exact text "1" switches to rewriting; an unset variable, "0" or "true" leaves the
// comparison on. The null check must come first, because a string_view cannot be built from a null
// pointer.
bool updatingGoldens() {
    const char* flag = std::getenv("UPDATE_GOLDENS");
    return flag != nullptr && std::string_view(flag) == "1";
}

// Holds no state; it exists to carry the parameter type, so that each golden row runs and fails as
// a test of its own.
class ShareLinkGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(ShareLinkGolden, FullConfigurationMatchesGoldenText) {
    const GoldenCase& c = GetParam();
    // The conversion comes before the file is touched. If the link is refused, the exception ends
    // the test here and an existing golden file is not overwritten, even in update mode.
    const std::string actual = convertShareLink(c.link);
    const std::string path = goldenPath(c.name);
    if (updatingGoldens()) {
        // Binary mode keeps "\n" from being translated on Windows, so the files are the same on
        // each platform. The stream is a temporary, so it is flushed and closed at the end of this
        // statement.
        std::ofstream(path, std::ios::binary) << actual << '\n';
        // GTEST_SKIP returns from the test, so an update run is reported as skipped and cannot be
        // mistaken for a successful comparison.
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream file(path, std::ios::binary);
    // Stops the test here, because reading from a stream that failed to open would give an empty
    // text and a misleading difference further down.
    ASSERT_TRUE(file) << "missing golden " << path;
    std::stringstream buffer;
    buffer << file.rdbuf();
    std::string expected = buffer.str();
    // Takes off the one newline that update mode adds, and no more: a file ending in two newlines
    // still differs from the output. A file saved without a final newline matches as well, and an
    // empty file is left alone, as pop_back needs at least one character.
    if (expected.ends_with('\n')) {
        expected.pop_back();
    }
    EXPECT_EQ(actual, expected) << c.link;
}

// Each row becomes a test such as
// Links/ShareLinkGolden.FullConfigurationMatchesGoldenText/vless_kcp, so a single link can be
// picked out with a filter.
INSTANTIATE_TEST_SUITE_P(Links, ShareLinkGolden, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             return param.param.name;
                         });

// ---- failures ----------------------------------------------------------------------------

TEST(ShareLink, RejectsWhatItCannotRead) {
    // Holds no message, because the InvalidArgument rows of this table share one text, which the
    // loop checks. For the other kinds only the kind is compared here.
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
        {vless("[2001:db8::1:443"), K::InvalidArgument},
        {"trojan://pa%zzss@example.com", K::InvalidArgument},
        {"ss://aes-128-gcm:50%@example.com", K::InvalidArgument},
        // vmess payloads that are not Base64 of a JSON object.
        {"vmess://not base64!", K::InvalidArgument},
        {"vmess://" + base64::encode("[1,2]"), K::InvalidArgument},
        {"vmess://" + base64::encode("{\"net\":"), K::InvalidArgument},
        {"vmess://" + base64::encode("\xff\xfe{}"), K::InvalidArgument},
        {"vmess://", K::InvalidArgument},
        // vmess fields of the wrong type.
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
        {"socks:////46eA==@example.com:1080", K::Format},  // not UTF-8
        {"socks://dXNlcg==@example.com:1080", K::Range},   // "user", no ":"
    };
    for (const Case& c : cases) {
        try {
            (void)convertShareLink(c.link);
            ADD_FAILURE() << "accepted " << c.link;
        } catch (const LinkError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.link << ": " << e.what();
            // A bad port or a missing address has the same kind but its own text. Comparing the
            // text makes sure these links fail because they are unreadable and not for one of
            // those reasons.
            if (c.kind == K::InvalidArgument) {
                EXPECT_STREQ(e.what(), "url is invalid") << c.link;
            }
        }
    }
}

// The user info decodes to a text without ":", so it has to be refused. An error's text travels to
// wherever errors are shown, so it may hold neither the decoded credential nor its Base64 form.
TEST(ShareLink, SocksErrorsDoNotQuoteTheCredentials) {
    try {
        (void)convertShareLink("socks://c2VjcmV0@example.com:1080");  // "secret"
        FAIL() << "accepted";
    } catch (const LinkError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("c2VjcmV0"), std::string::npos) << e.what();
    }
}

// A Russian reader sees every reason in Russian; the converter's own English text, which the
// command line and other readers take, stays as it is.
TEST(ShareLink, ReasonsAreShownInTheInterfaceLanguage) {
    // Pairs of a link and the exact English text of its error. Some texts quote a piece of the
    // link, such as "kcptun", and others are fixed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"wireguard://x@y:1", "url is invalid"},
        {"vless://id@:443", "the server address is missing"},
        {"vless://id@h:65536", "the port must be a whole number from 1 to 65535"},
        {"vless://id@h%20x:443", "the server address holds a space or a control character"},
        {"vless://id@h:443?type=quic", "this transport is not supported by the core"},
        {"ss://YWVzLTEyOC1nY206cGFzcw@h:8388?plugin=kcptun",
         "the Shadowsocks plugin \"kcptun\" is not supported"},
        {"ss://YWVzLTEyOC1nY206cGFzcw@h:8388?plugin=obfs-local%3Bobfs%3Dtls",
         "the Shadowsocks plugin's obfs mode \"tls\" is not supported"},
        {"hysteria2://pw@h:443?obfs=xor", "hysteria2 obfuscation \"xor\" is not supported"},
        {"socks://not*base64@example.com:1080", "socks user info is not Base64 of UTF-8 text"},
        {"socks://dXNlcg==@example.com:1080", "socks user info has no \":\""},
        {"vmess://" + base64::encode(R"({"add":"h","port":1,"net":5})"),
         "vmess field \"net\" is missing or not text"},
    };
    // The whole table runs once for each language. Running "en" after "ru" also shows that
    // errorText follows the present setting and does not keep the first one it met.
    for (const std::string language : {"ru", "en"}) {
        // The language is kept outside this test, so it has to be set before the links of this
        // pass are converted and their errors turned into text.
        Lang::setCurrent(language);
        for (const auto& [link, english] : cases) {
            SCOPED_TRACE(language + " " + link);
            try {
                (void)convertShareLink(link);
                ADD_FAILURE() << "accepted";
            } catch (const LinkError& e) {
                // Compared in both passes: what() must not change with the language.
                EXPECT_EQ(e.what(), english);
                // Russian letters in UTF-8 start with the byte D0 or D1, for example D0 BF and D1
                // 80, and neither byte occurs in ASCII text. Finding one of them therefore shows
                // that the text was translated, without tying the test to the Russian wording.
                const bool cyrillic = errorText(e).find("\xD0") != std::string::npos ||
                                      errorText(e).find("\xD1") != std::string::npos;
                // Works in both directions: a Russian text without Cyrillic fails, and so does an
                // English one that contains it.
                EXPECT_EQ(cyrillic, language == "ru") << errorText(e);
                if (language == "en") {
                    EXPECT_EQ(errorText(e), english);
                }
            }
        }
    }
    // The loop ends with "en" set, which would carry over into later tests of the same process.
    // Failed rows do not leave the loop, so this line is reached after them too.
    Lang::setCurrent("system");
}

// ---- details the golden files do not isolate ----------------------------------------------

const Json& proxyOf(const Json& config) {
    // Returns a reference into `config`, so the caller has to keep the configuration in a variable
    // for as long as the result is used. Unlike proxyField, a missing key throws here and ends the
    // test.
    return config.at("outbounds").at(0);
}

TEST(ShareLink, ReadsShadowsocksCredentialsInEveryWrittenForm) {
    struct Case {
        std::string userInfo;
        std::string method;
        std::string password;
    };
    const Case cases[] = {
        {"YWWfMOF6Tl7pE849uLWfn5dhhoY=", "aes-256-gcm", "password"},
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
    // The return type is a plain value, so the Json is copied out. That matters because the
    // callers below pass a temporary configuration, which is gone after the statement.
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
    // In credentials "+" is an ordinary character. Query values differ: there it stands for a
    // space.
    EXPECT_EQ(trojanPassword(shareLinkConfig("trojan://a+b@example.com")), "a+b");
    // The bytes FF FE are not UTF-8, so the password keeps its escapes as written; decoded, it
    // could not be stored as JSON text.
    EXPECT_EQ(trojanPassword(shareLinkConfig("trojan://%FF%FE@example.com")), "%FF%FE");
    EXPECT_EQ(hysteriaAuth(shareLinkConfig("hy2://p%3Ass%23@example.com")), "p:ss#");
    EXPECT_EQ(hysteriaAuth(shareLinkConfig("hysteria2://p%20w@example.com")), "p w");
    // A vless id is passed on undecoded, so "%40" must not turn into "@".
    EXPECT_EQ(vlessId(shareLinkConfig("vless://a%40b@example.com")), "a%40b");
}

// The Base64 here contains "/", which in a general URI ends the authority. If the link were cut
// there, the host would be lost, so the address and port are checked beside the credentials.
TEST(ShareLink, SocksCredentialsMayHoldBase64Slashes) {
    const Json config = shareLinkConfig("socks://bWU6Pz8/@example.com:1080");  // "me:???"
    const Json& server = proxyOf(config).at("settings").at("servers").at(0);
    EXPECT_EQ(server.at("address"), "example.com");
    EXPECT_EQ(server.at("port"), 1080);
    EXPECT_EQ(server.at("users").at(0).at("user"), "me");
    EXPECT_EQ(server.at("users").at(0).at("pass"), "???");
}

// Mixed and upper case must give the same result as "hy2", including protocol version 2 and the
// right address.
TEST(ShareLink, HysteriaSchemesReadAnyCase) {
    for (const char* link : {"HYSTERIA2://a@example.com", "Hy2://a@example.com"}) {
        const Json config = shareLinkConfig(link);
        EXPECT_EQ(proxyOf(config).at("settings").at("version"), 2) << link;
        EXPECT_EQ(proxyOf(config).at("settings").at("address"), "example.com") << link;
    }
    // Version 1 in any case is read as such, and refused.
    expectErrors({
        {"HYSTERIA://a@example.com", LinkError::Kind::Unsupported, kDropped},
        {"hY://a@example.com", LinkError::Kind::Unsupported, kDropped},
    });
}

// Port and alterId may come as numbers, as text or as null, and the configuration must hold
// numbers. They are typed Json so that a row can give a plain integer.
TEST(ShareLink, VmessNumbersAndEncodings) {
    struct Case {
        std::string link;
        Json port;
        Json alterId;
    };
    // Has no "port", so the default 443 applies, and its "aid" is text that must come out as the
    // number 3.
    const std::string fields = R"({"add":"example.com","aid":"3","net":"tcp"})";
    // An empty or null port means 443, and an "aid" that is null, absent or not a number means 0.
    // A negative "aid" is kept: -1 stays -1. A port that is present but unreadable is a different
    // matter and is refused in another test.
    const Case cases[] = {
        {vmess(fields), 443, 3},
        {vmess(R"({"add":"example.com","port":"","aid":-1,"net":"tcp"})"), 443, -1},
        {vmess(R"({"add":"example.com","port":null,"aid":null,"net":"tcp"})"), 443, 0},
        {vmess(R"({"add":"example.com","port":65535,"aid":"abc"})"), 65535, 0},
        // URL-safe alphabet without padding reads the same.
        {"vmess://" + base64::encodeUrlSafe(
                          R"({"add":"example.com","port":"2053","net":"tcp","ps":"?~>>"})", false),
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
    // "%2Fa+b%2Bc" shows the order of decoding: a written "+" becomes a space, while "%2B" becomes
    // a real plus. Unescaping first and replacing "+" afterwards would give "/a b c".
    EXPECT_EQ(stream.at("wsSettings").at("path"), "/a b+c");
    EXPECT_EQ(stream.at("wsSettings").at("headers").at("Host"), "h");
}

// The "extra" value decodes to {"a":null,"b":{},"c":[]}. Its members are null or empty, so nothing
// remains after pruning and the key itself has to disappear.
TEST(ShareLink, DecodedJsonParametersArePrunedToo) {
    const Json xhttp =
        shareLinkConfig(vless("example.com?type=xhttp&extra=%7B%22a%22%3Anull%2C"
                              "%22b%22%3A%7B%7D%2C%22c%22%3A%5B%5D%7D"));
    EXPECT_FALSE(proxyOf(xhttp).at("streamSettings").at("xhttpSettings").contains("extra"));

    const Json hysteria = shareLinkConfig(
        "hy2://a@example.com?fm=%7B%22udp%22%3A%5Bnull%5D%7D&masquerade=%7B%22x%22%3A%22%22%7D");
    const Json& stream = proxyOf(hysteria).at("streamSettings");
    // {"udp":[null]} shrinks step by step: the null goes, then the empty array, then the empty
    // object, and so the key.
    EXPECT_FALSE(stream.contains("finalmask"));
    // An empty string is not pruned inside the decoded JSON, so {"x":""} survives whole.
    EXPECT_EQ(stream.at("hysteriaSettings").at("masquerade"), Json::object({{"x", ""}}));
}

// The camel-case name wins when both are usable numbers. The snake-case one is read when the first
// does not parse, as with "x" and 7.
TEST(ShareLink, HysteriaIdleTimeoutFallsBackToTheSnakeCaseName) {
    const auto timeout = [](const std::string& query) {
        const Json config = shareLinkConfig("hy2://a@example.com?" + query);
        const Json& settings = proxyOf(config).at("streamSettings").at("hysteriaSettings");
        // value() gives the null default when the key is absent, which lets the last check state
        // that no usable number leaves no key behind.
        return settings.value("udpIdleTimeout", Json());
    };
    EXPECT_EQ(timeout("udpIdleTimeout=5&udp_idle_timeout=7"), 5);
    EXPECT_EQ(timeout("udpIdleTimeout=x&udp_idle_timeout=7"), 7);
    EXPECT_EQ(timeout("udpIdleTimeout=x"), Json());
}

// ---- what other clients write ---------------------------------------------------------------

TEST(ShareLink, RefusesServersTheCoreCannotReach) {
    using K = LinkError::Kind;
    // Ends with "@", so rows can append the host directly. Two details of the table matter: the
    // host with a NUL is built with an explicit length of 16, because a plain C string would stop
    // at the NUL, and a port of 8443.5 must be refused and not cut to 8443. An empty port, as in
    // "example.com:", is no error and falls back to 443.
    const std::string ss = "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@";
    expectErrors({
        // Ports outside 1..65535 or not numbers, in every family.
        {vless("example.com:0"), K::InvalidArgument, kBadPort},
        {vless("example.com:65536"), K::InvalidArgument, kBadPort},
        {vless("example.com:99999"), K::InvalidArgument, kBadPort},
        {vless("example.com:-1"), K::InvalidArgument, kBadPort},
        {vless("[2001:db8::1]:70000"), K::InvalidArgument, kBadPort},
        {"trojan://secret@example.com:abc", K::InvalidArgument, kBadPort},
        {ss + "example.com:0", K::InvalidArgument, kBadPort},
        {"socks://dXNlcjpwYXNz@example.com:65536", K::InvalidArgument, kBadPort},
        {"hy2://secret@example.com:port", K::InvalidArgument, kBadPort},
        {vmess(R"({"add":"example.com","port":0})"), K::InvalidArgument, kBadPort},
        {vmess(R"({"add":"example.com","port":"65536"})"), K::InvalidArgument, kBadPort},
        {vmess(R"({"add":"example.com","port":-1})"), K::InvalidArgument, kBadPort},
        {vmess(R"({"add":"example.com","port":"abc"})"), K::InvalidArgument, kBadPort},
        {vmess(R"({"add":"example.com","port":8443.5})"), K::InvalidArgument, kBadPort},
        // No host.
        {vless(":443"), K::InvalidArgument, kNoAddress},
        {vless(""), K::InvalidArgument, kNoAddress},
        {"trojan://secret@:443?security=tls", K::InvalidArgument, kNoAddress},
        {ss + ":8388", K::InvalidArgument, kNoAddress},
        {"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ", K::InvalidArgument, kNoAddress},
        {"socks://:1080", K::InvalidArgument, kNoAddress},
        {"hysteria2://secret@:443", K::InvalidArgument, kNoAddress},
        {vmess(R"({"net":"tcp"})"), K::InvalidArgument, kNoAddress},
        {vmess(R"({"add":"","port":443})"), K::InvalidArgument, kNoAddress},
        // Hosts no resolver takes, written or escaped.
        {vless("exa mple.com:443"), K::InvalidArgument, kBadAddress},
        {vless(std::string("exa\0mple.com:443", 16)), K::InvalidArgument, kBadAddress},
        {vless("exa%20mple.com:443"), K::InvalidArgument, kBadAddress},
        {"trojan://secret@exa%00mple.com", K::InvalidArgument, kBadAddress},
        {"hy2://secret@ex%09ample.com", K::InvalidArgument, kBadAddress},
        {vmess(R"({"add":"exa mple.com"})"), K::InvalidArgument, kBadAddress},
        {vmess(R"({"add":"example.com\u0000"})"), K::InvalidArgument, kBadAddress},
    });
    // The edges of the range, and a port left out, still read.
    expectFields({
        {vless("example.com:1"), "/settings/vnext/0/port", 1},
        {vless("example.com:65535"), "/settings/vnext/0/port", 65535},
        {vless("example.com:"), "/settings/vnext/0/port", 443},
        {"socks://s.example.com", "/settings/servers/0/port", 443},
        {vmess(R"({"add":"example.com","port":"1"})"), "/settings/vnext/0/port", 1},
    });
}

// Covers transports, security layers and flows that are refused by name. "type=http" is the
// dropped transport and differs from "headerType=http" on TCP, which the golden files convert. The
// flow rows for vless use plain TLS, so it is the flow that causes the refusal.
TEST(ShareLink, RefusesTransportsTheCoreDropped) {
    using K = LinkError::Kind;
    expectErrors({
        {vless("example.com?type=h2&security=tls"), K::Unsupported, kDropped},
        {vless("example.com?type=http"), K::Unsupported, kDropped},
        {vless("example.com?type=quic&quicSecurity=none"), K::Unsupported, kDropped},
        {vless("example.com?security=xtls"), K::Unsupported, kDropped},
        {vless("example.com?security=tls&flow=xtls-rprx-direct"), K::Unsupported, kDropped},
        {vless("example.com?security=tls&flow=xtls-rprx-origin-udp443"), K::Unsupported, kDropped},
        {vless("example.com?security=tls&flow=xtls-rprx-splice"), K::Unsupported, kDropped},
        {"trojan://secret@example.com?flow=xtls-rprx-direct", K::Unsupported, kDropped},
        {"trojan://secret@example.com?security=xtls", K::Unsupported, kDropped},
        {"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@example.com:443?type=quic", K::Unsupported, kDropped},
        {vmess(R"({"add":"example.com","net":"h2","tls":"tls"})"), K::Unsupported, kDropped},
        {vmess(R"({"add":"example.com","net":"http"})"), K::Unsupported, kDropped},
        {vmess(R"({"add":"example.com","net":"quic"})"), K::Unsupported, kDropped},
        {vmess(R"({"add":"example.com","net":"tcp","tls":"xtls"})"), K::Unsupported, kDropped},
        {"hysteria://secret@example.com:443?auth=x", K::Unsupported, kDropped},
        {"hy://secret@example.com", K::Unsupported, kDropped},
    });
    // The flows the core still has.
    expectFields({
        {vless("example.com?security=tls&flow=xtls-rprx-vision-udp443"),
         "/settings/vnext/0/users/0/flow", "xtls-rprx-vision-udp443"},
        {vless("example.com?security=reality&flow=xtls-rprx-vision"),
         "/settings/vnext/0/users/0/flow", "xtls-rprx-vision"},
    });
}

// Listing and converting are separate steps: parsing a subscription must keep a server whose
// transport is gone, with its decoded name, so that it does not vanish from the list. The refusal
// comes when its link is converted.
TEST(ShareLink, StoredServersWithDroppedTransportsStillList) {
    const std::string text = "hysteria://secret@h.example.com:443#Old%20hysteria\n" +
                             vless("example.com?type=h2#Old%20h2");
    const std::vector<ServerItem> servers = SubscriptionParser::parse(text);
    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].name, "Old hysteria");
    EXPECT_EQ(servers[1].name, "Old h2");
    for (const ServerItem& server : servers) {
        EXPECT_THROW((void)shareLinkConfig(server.link.value_or("")), LinkError) << server.name;
    }
}

// mKCP's header and seed reach the core as its masks: the seed's (or the plain framing) first,
// the header last; "none" asks for neither, and kcpSettings never carries them.
TEST(ShareLink, KcpHeaderAndSeedBecomeMasks) {
    const std::string kcp = "/streamSettings/kcpSettings";
    const std::string masks = "/streamSettings/finalmask";
    // Wraps a list of masks in the object that finalmask holds, so the rows need to spell out just
    // the array.
    const auto udp = [](const char* masksJson) {
        return Json::parse(std::string(R"({"udp": )") + masksJson + "}");
    };
    // With "srtp" and "s33d" the list has two entries, the seed's value and then the header.
    // Without a seed the first entry stays but has no settings. The header "wechat-video" is
    // renamed to "wechat", and "DTLS" is lowered to "dtls". In vmess links the header comes from
    // "type" and the seed from "path".
    expectFields({
        {vless("example.com?type=kcp"), masks, Json()},
        {vless("example.com?type=kcp&headerType=none&seed=none"), masks, Json()},
        {vless("example.com?type=kcp&headerType=none&seed=none"), kcp + "/header", Json()},
        {vless("example.com?type=kcp&headerType=srtp&seed=s33d"), kcp + "/header", Json()},
        {vless("example.com?type=kcp&headerType=srtp&seed=s33d"), kcp + "/seed", Json()},
        {vless("example.com?type=kcp&headerType=srtp&seed=s33d"), masks,
         udp(R"([{"type": "mkcp-legacy", "settings": {"value": "s33d"}},
                 {"type": "mkcp-legacy", "settings": {"header": "srtp"}}])")},
        {vless("example.com?type=kcp&seed=s33d"), masks,
         udp(R"([{"type": "mkcp-legacy", "settings": {"value": "s33d"}}])")},
        {vless("example.com?type=kcp&headerType=wechat-video"), masks,
         udp(R"([{"type": "mkcp-legacy"},
                 {"type": "mkcp-legacy", "settings": {"header": "wechat"}}])")},
        {vmess(R"({"add":"example.com","net":"kcp","type":"none","path":""})"), masks, Json()},
        {vmess(R"({"add":"example.com","net":"kcp","type":"DTLS","path":"k"})"), masks,
         udp(R"([{"type": "mkcp-legacy", "settings": {"value": "k"}},
                 {"type": "mkcp-legacy", "settings": {"header": "dtls"}}])")},
        {vmess(R"({"add":"example.com","net":"kcp","type":"none","path":""})"), kcp + "/mtu", 1350},
    });
    // An unknown header name has no mask to turn into, so the link is refused and the header is
    // not silently left out.
    EXPECT_THROW((void)shareLinkConfig(vless("example.com?type=kcp&headerType=foo")), LinkError);
}

// Links copied out of HTML carry "&amp;" between parameters. Split at "&" alone,
// "type=ws&amp;path=%2Fp" would give a parameter called "amp;path", and the path would be lost.
TEST(ShareLink, ReadsAmpEscapedQuerySeparators) {
    const std::string stream = "/streamSettings";
    // These links have no "sni" in the ws case, so the TLS server name comes from "host". The last
    // row guards the other side: the replacement must not reach into the password.
    expectFields({
        {vless("example.com?type=ws&amp;path=%2Fp&amp;host=h.example.com&amp;security=tls"),
         stream + "/wsSettings", Json{{"path", "/p"}, {"headers", {{"Host", "h.example.com"}}}}},
        {vless("example.com?type=ws&amp;path=%2Fp&amp;host=h.example.com&amp;security=tls"),
         stream + "/tlsSettings/serverName", "h.example.com"},
        {"trojan://secret@example.com?type=grpc&amp;serviceName=svc#n%26amp%3B",
         stream + "/grpcSettings/serviceName", "svc"},
        {"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@example.com:443?type=ws&amp;path=%2Fs",
         stream + "/wsSettings/path", "/s"},
        {"hy2://secret@example.com?sni=a.example.com&amp;fp=chrome", stream + "/tlsSettings",
         Json{{"serverName", "a.example.com"}, {"fingerprint", "chrome"}}},
        // Only the query: a password may hold "&amp;".
        {"trojan://p&amp;w@example.com?security=none", "/settings/servers/0/password", "p&amp;w"},
    });
}

TEST(ShareLink, Hysteria2ObfuscationAndAlpn) {
    const std::string stream = "/streamSettings";
    // Built by a function called on the spot with the decoded password: "m%40sk%3A1" in the link
    // is "m@sk:1" here. Json::array is written out because the JSON library reads a brace list of
    // pairs that start with strings as an object.
    const Json salamander = [](const char* password) {
        return Json{{"udp", Json::array({Json{{"type", "salamander"},
                                              {"settings", {{"password", password}}}}})}};
    }("m@sk:1");
    // A missing obfs password gives an empty one and no refusal, and an empty "obfs" adds no mask.
    // "h3%2Ch2" is split at the comma into two entries. An empty "alpn" with no other TLS values
    // leaves no tlsSettings at all.
    expectFields({
        {"hy2://a@example.com?obfs=salamander&obfs-password=m%40sk%3A1", stream + "/finalmask",
         salamander},
        {"hysteria2://a@example.com?obfs=salamander", stream + "/finalmask/udp/0/settings",
         Json{{"password", ""}}},
        // An "fm" object says it all; "obfs" beside it adds nothing.
        {"hy2://a@example.com?fm=%7B%22udp%22%3A%5B%7B%22type%22%3A%22noise%22%7D%5D%7D"
         "&obfs=salamander&obfs-password=x",
         stream + "/finalmask", Json{{"udp", Json::array({Json{{"type", "noise"}}})}}},
        {"hy2://a@example.com?obfs=", stream + "/finalmask", Json()},
        {"hy2://a@example.com?alpn=h3", stream + "/tlsSettings/alpn", Json::array({"h3"})},
        {"hy2://a@example.com?alpn=h3%2Ch2&sni=s.example.com", stream + "/tlsSettings",
         Json{{"serverName", "s.example.com"}, {"alpn", Json::array({"h3", "h2"})}}},
        {"hy2://a@example.com?alpn=", stream + "/tlsSettings", Json()},
    });
    expectErrors({
        {"hy2://a@example.com?obfs=gecko&obfs-password=x", LinkError::Kind::Unsupported,
         "hysteria2 obfuscation \"gecko\" is not supported"},
    });
}

TEST(ShareLink, ShadowsocksCredentialsOtherClientsWrite) {
    struct Case {
        std::string link;
        std::string method;
        std::string password;
    };
    // Used by the rows that write only the credentials in Base64 or plainly. The last three rows
    // carry host and port inside the Base64 instead.
    const std::string host = "@example.com:8388";
    const Case cases[] = {
        // Base64 whose padding is percent-escaped.
        {"ss://YWVzLTI1Ni1nY206cGFzcw%3D%3D" + host, "aes-256-gcm", "pass"},
        {"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ%3d" + host, "aes-256-gcm", "password"},
        // 2022 ciphers with several keys: the password is everything after the first ":".
        {"ss://" + base64::encode("2022-blake3-aes-256-gcm:a2V5MQ==:a2V5Mg==") + host,
         "2022-blake3-aes-256-gcm", "a2V5MQ==:a2V5Mg=="},
        {"ss://2022-blake3-aes-128-gcm:YWJj/w==:ZGVm/w==" + host, "2022-blake3-aes-128-gcm",
         "YWJj/w==:ZGVm/w=="},
        {"ss://2022-blake3-aes-128-gcm:YWJj%2Fw%3D%3D%3AZGVm%2Fw%3D%3D" + host,
         "2022-blake3-aes-128-gcm", "YWJj/w==:ZGVm/w=="},
        // The whole link in Base64, with a name after it; the password may hold "@" and ":".
        {"ss://" + base64::encode("aes-128-gcm:p@ss:w@example.com:8388") + "#Legacy", "aes-128-gcm",
         "p@ss:w"},
        {"ss://" + base64::encodeUrlSafe("chacha20-ietf-poly1305:pw@example.com:8388", false),
         "chacha20-ietf-poly1305", "pw"},
        {"ss://" + uri::encodeComponent(base64::encode("aes-128-gcm:pw1@example.com:8388")),
         "aes-128-gcm", "pw1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Declared outside the assertion because the macro runs its statement in a block of its
        // own. If the conversion throws, the assertion ends the test, as the lookups below would
        // fail on a null configuration.
        Json config;
        ASSERT_NO_THROW(config = shareLinkConfig(c.link));
        const Json& server = proxyOf(config).at("settings").at("servers").at(0);
        EXPECT_EQ(server.at("method"), c.method);
        EXPECT_EQ(server.at("password"), c.password);
        // Host and port are the same in each row, whether they were written openly or inside the
        // Base64.
        EXPECT_EQ(server.at("address"), "example.com");
        EXPECT_EQ(server.at("port"), 8388);
    }
}

TEST(ShareLink, ShadowsocksPlugins) {
    using K = LinkError::Kind;
    // Ends at "plugin=", and rows append the escaped value: "%3B" is ";" and "%3D" is "=", so
    // "obfs-local%3Bobfs%3Dhttp" reads as "obfs-local;obfs=http".
    const std::string link = "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@ss.example.com:8388?plugin=";
    const std::string stream = "/streamSettings";
    const std::string tcpHeader = stream + "/tcpSettings/header";
    // In "path%3D%2Fa%5C%3Bb" the decoded text is "path=/a\;b", where the backslash keeps the ";"
    // from ending the option, so the path is "/a;b". The rows that expect "" for security demand a
    // key that is present and empty; an absent key would read as null and fail.
    expectFields({
        {link + "simple-obfs%3Bobfs%3Dhttp", tcpHeader + "/type", "http"},
        // Without "obfs-host" the request names the server.
        {link + "simple-obfs%3Bobfs%3Dhttp", tcpHeader + "/request/headers/Host",
         Json::array({"ss.example.com"})},
        {link + "obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dcdn.example.com",
         tcpHeader + "/request/headers/Host", Json::array({"cdn.example.com"})},
        {link + "obfs-local%3Bobfs%3Dhttp", stream + "/security", ""},
        {link + "v2ray-plugin", stream + "/network", "ws"},
        {link + "v2ray-plugin", stream + "/security", ""},
        {link + "v2ray-plugin%3Bhost%3Dh.example.com%3Bpath%3D%2Fa%5C%3Bb", stream + "/wsSettings",
         Json{{"path", "/a;b"}, {"headers", {{"Host", "h.example.com"}}}}},
        {link + "v2ray-plugin%3Btls%3Bhost%3Dh.example.com", stream + "/tlsSettings/serverName",
         "h.example.com"},
        // The plugin decides the transport, whatever else the query says.
        {link + "v2ray-plugin%3Bmode%3Dwebsocket&type=grpc", stream + "/network", "ws"},
        // An empty value is no plugin.
        {link + "&type=ws", stream + "/network", "ws"},
    });
    // A missing obfs option is refused too, with an empty mode in quotes. For v2ray-plugin, "quic"
    // gets the general text for dropped transports, while "grpc" gets the plugin's own message.
    expectErrors({
        {link + "kcptun%3Bmode%3Dfast", K::Unsupported,
         "the Shadowsocks plugin \"kcptun\" is not supported"},
        {link + "obfs-local%3Bobfs%3Dtls", K::Unsupported,
         "the Shadowsocks plugin's obfs mode \"tls\" is not supported"},
        {link + "simple-obfs", K::Unsupported,
         "the Shadowsocks plugin's obfs mode \"\" is not supported"},
        {link + "v2ray-plugin%3Bmode%3Dgrpc", K::Unsupported,
         "the Shadowsocks plugin's mode \"grpc\" is not supported"},
        {link + "v2ray-plugin%3Bmode%3Dquic", K::Unsupported, kDropped},
    });
}

TEST(ShareLink, VmessFieldsOtherClientsWrite) {
    // The members without their braces, so that each row can add its own fields before closing the
    // object.
    const std::string base = R"("add":"example.com","port":"443")";
    const std::string reality = "/streamSettings/realitySettings";
    // The first row compares the whole realitySettings object, so an extra or missing key fails;
    // "show" is added by the converter and has no field in the link. A numeric "sid" is accepted
    // as text, 12 becoming "12", although a numeric "net" is refused elsewhere.
    expectFields({
        {vmess("{" + base +
               R"(,"net":"tcp","tls":"reality","sni":"r.example.com","fp":"chrome",)"
               R"("pbk":"PBK","sid":"6ba8","spx":"/s"})"),
         reality,
         Json{{"serverName", "r.example.com"},
              {"fingerprint", "chrome"},
              {"show", false},
              {"publicKey", "PBK"},
              {"shortId", "6ba8"},
              {"spiderX", "/s"}}},
        // A short id written as a number reads as its text.
        {vmess("{" + base + R"(,"tls":"reality","pbk":"PBK","sid":12})"), reality + "/shortId",
         "12"},
        // Without "net" the transport is TCP.
        {vmess("{" + base + "}"), "/streamSettings/network", "tcp"},
        {vmess("{" + base + R"(,"net":null})"), "/streamSettings/tcpSettings",
         Json{{"header", {{"type", "none"}}}}},
        // A name after the Base64 is not part of it.
        {vmess("{" + base + R"(,"net":"ws","path":"/v"})") + "#My%20server",
         "/streamSettings/wsSettings/path", "/v"},
        {vmess("{" + base + "}") + "#", "/settings/vnext/0/address", "example.com"},
    });
}

TEST(ShareLink, SocksCredentialsOtherClientsWrite) {
    struct Case {
        std::string userInfo;
        std::string user;
        std::string pass;
    };
    // A ":" is not in the Base64 alphabet, so "user:pass" can be told apart as plain text. "user:"
    // is complete with an empty password, whereas Base64 of "user" without a ":" is refused in an
    // earlier test. A "/" in a plain password must not end the authority.
    const Case cases[] = {
        {"dXNlcjpwYXM", "user", "pas"},                           // Base64 without its "="
        {base64::encodeUrlSafe("me:p?>~", false), "me", "p?>~"},  // URL-safe, unpadded
        {"user:pass", "user", "pass"},                            // written plainly
        {"us%40er:p%3Ass", "us@er", "p:ss"},
        {"me:pa/ss", "me", "pa/ss"},
        {"user:", "user", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userInfo);
        Json config;
        // An assertion and not an expectation, because a refused link leaves `config` null and the
        // lookups below would throw.
        ASSERT_NO_THROW(config = shareLinkConfig("socks://" + c.userInfo + "@example.com:1080"));
        const Json& server = proxyOf(config).at("settings").at("servers").at(0);
        EXPECT_EQ(server.at("address"), "example.com");
        EXPECT_EQ(server.at("users").at(0).at("user"), c.user);
        EXPECT_EQ(server.at("users").at(0).at("pass"), c.pass);
    }
}

}  // namespace
}  // namespace zelvan
