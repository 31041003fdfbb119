// sing-box and Clash subscriptions: each proxy of a protocol we speak becomes the server its
// share link would make. The fixtures are shaped like the panels' own generated configurations.
#include "core/subscription/proxy_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/links/share_link.h"
#include "core/subscription/subscription_parser.h"
#include "core/subscription/yaml_document.h"
#include "text/base64.h"

namespace zelvan {
namespace {

// The directory comes from a macro the build must define as a string. Fixtures and golden files
// lie side by side in it.
std::string dataPath(const std::string& name) {
    return std::string(ZELVAN_TEST_DATA_DIR) + "/subscription_formats/" + name;
}

// Binary mode keeps line ends as they are on disk, so goldens compare byte for byte. A file that
// cannot be opened gives an empty string rather than an error, and callers have to check for that.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// Loads the fixture of one format and parses it. Clash text is first read as YAML into Json and
// then handed to parseClash; any format other than "clash" takes the sing-box fixture through
// parseBody, which has to recognise the format by itself. If the YAML cannot be read, the failure
// is recorded and an empty Body returned, so the empty optional is not dereferenced.
SubscriptionParser::Body bodyOf(const std::string& format) {
    if (format == "clash") {
        const std::string text = readFile(dataPath("clash.yaml"));
        EXPECT_TRUE(SubscriptionParser::looksLikeClash(text));
        const std::optional<Json> document = readYamlDocument(text);
        EXPECT_TRUE(document.has_value());
        return document ? SubscriptionParser::parseClash(*document) : SubscriptionParser::Body{};
    }
    return SubscriptionParser::parseBody(readFile(dataPath("singbox.json")));
}

// The share link a panel hands out for the same server as the fixtures' proxy of each type.
struct TypeCase {
    // Becomes part of the golden's file name and of the test name, as in "clash_ss", so it may
    // hold only letters, digits and underscores.
    std::string type;
    // Must match the proxy's name in both fixtures exactly, emoji included, because the test finds
    // the server by it.
    std::string name;
    std::string link;
};

// Reserved characters in a link are escaped: the Trojan password `tr0jan#pass` is written
// `tr0jan%23pass`, as a bare "#" would end the address and begin the name.
std::vector<TypeCase> typeCases() {
    // A vmess link is base64 over this JSON, so its name sits in "ps" and not after a "#" as in
    // the other links.
    const std::string vmessPayload =
        R"({"v":"2","ps":"VMess WS","add":"vm.example.net","port":"8443",)"
        R"("id":"0c5b1e22-5a0c-4f9e-9a0e-3d1f0a8d6a11","aid":"0","scy":"auto","net":"ws",)"
        R"("type":"none","host":"cdn.example.net","path":"/vmws","tls":"tls",)"
        R"("sni":"vm.example.net","alpn":"h2,http/1.1"})";
    return {
        {"vless", "🇩🇪 VLESS Reality",
         "vless://b831381d-6324-4d53-ad4f-8cda48b30811@de.example.net:443?type=tcp"
         "&security=reality&sni=www.example.com&fp=chrome"
         "&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2"
         "&flow=xtls-rprx-vision&encryption=none#%F0%9F%87%A9%F0%9F%87%AA%20VLESS%20Reality"},
        {"vmess", "VMess WS", "vmess://" + base64::encode(vmessPayload)},
        {"trojan", "Trojan gRPC",
         "trojan://tr0jan%23pass@tr.example.net:443?type=grpc&serviceName=trgrpc&security=tls"
         "&sni=tr.example.net#Trojan%20gRPC"},
        {"ss", "SS",
         "ss://" + base64::encode("chacha20-ietf-poly1305:ss-secret") + "@203.0.113.7:8388#SS"},
        {"socks", "SOCKS", "socks://" + base64::encode("anna:p@ss") + "@[2001:db8::5]:1080#SOCKS"},
        {"hysteria2", "Hy2",
         "hysteria2://hy-secret@hy.example.net:8443?sni=hy.example.net&alpn=h3&obfs=salamander"
         "&obfs-password=obfs-pass#Hy2"},
    };
}

struct GoldenCase {
    std::string format;
    TypeCase type;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.format << "_" << c.type.type;
}

// Crosses both formats with the type cases: 2 * 6 gives 12 tests, each with a golden file of its
// own.
std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases;
    for (const char* format : {"singbox", "clash"}) {
        for (const TypeCase& type : typeCases()) {
            cases.push_back({format, type});
        }
    }
    return cases;
}

// Only the exact value "1" turns updating on; "0", "true" or an empty variable leave the goldens
// alone. The null check comes first because a string_view cannot be made from a null pointer.
bool updatingGoldens() {
    const char* flag = std::getenv("UPDATE_GOLDENS");
    return flag != nullptr && std::string_view(flag) == "1";
}

class ProxyFormatGolden : public testing::TestWithParam<GoldenCase> {};

// Checks one proxy in three steps: it is found by name, its link converts to the same
// configuration as the panel's own link, and that configuration equals the stored golden. The
// second step catches a difference between the two ways in, the third a change in the converter
// that would alter both alike.
TEST_P(ProxyFormatGolden, EachProxyIsTheServerOfItsShareLink) {
    const GoldenCase& c = GetParam();
    const SubscriptionParser::Body body = bodyOf(c.format);
    // Points into `body.servers`, so `body` must outlive it. If a name occurred twice, the last
    // one would be taken.
    const ServerItem* server = nullptr;
    for (const ServerItem& item : body.servers) {
        if (item.name == c.type.name) {
            server = &item;
        }
    }
    // ASSERT, not EXPECT: the lines below dereference the pointer and then the link.
    ASSERT_NE(server, nullptr) << c.type.name;
    ASSERT_TRUE(server->link.has_value());
    EXPECT_EQ(SubscriptionParser::linkName(*server->link), c.type.name);

    const std::string actual = convertShareLink(*server->link);
    // Exactly the configuration of the link a panel hands out for the same server.
    EXPECT_EQ(actual, convertShareLink(c.type.link)) << *server->link;

    const std::string path = dataPath(c.format + "_" + c.type.type + ".json");
    // The skip ends the test here, so a golden just written is not compared with itself.
    if (updatingGoldens()) {
        std::ofstream(path, std::ios::binary) << actual << '\n';
        GTEST_SKIP() << "wrote " << path;
    }
    std::string expected = readFile(path);
    // An empty text means the file is absent or empty; stopping here names the path instead of
    // showing a long mismatch.
    ASSERT_FALSE(expected.empty()) << "missing golden " << path;
    // Takes off the one line break that updating puts after the text. A golden saved without it
    // compares just as well.
    if (expected.ends_with('\n')) {
        expected.pop_back();
    }
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, ProxyFormatGolden, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             // Test names have to be unique and free of spaces and emoji, so they
                             // are built from format and type, as in "singbox_vless", and not from
                             // the server's name.
                             return param.param.format + "_" + param.param.type.type;
                         });

TEST(ProxyFormatsTest, RoutesAreSkippedAndOtherProtocolsCounted) {
    struct Case {
        std::string format;
        std::vector<std::string> names;
        std::size_t unsupported;
    };
    // The order counts, since whole vectors are compared: both fixtures must yield their servers
    // in this sequence.
    const std::vector<std::string> spoken = {
        "🇩🇪 VLESS Reality", "VMess WS", "Trojan gRPC", "SS", "SOCKS", "Hy2"};
    // sing-box: TUIC, WireGuard, VLESS over QUIC. Clash: TUIC, a Shadowsocks plugin, HTTP/2.
    // Selectors, direct, block and DNS routes count for nothing.
    for (const Case& c : {Case{"singbox", spoken, 3}, Case{"clash", spoken, 3}}) {
        const SubscriptionParser::Body body = bodyOf(c.format);
        std::vector<std::string> names;
        for (const ServerItem& server : body.servers) {
            names.push_back(server.name);
        }
        EXPECT_EQ(names, c.names) << c.format;
        EXPECT_EQ(body.unsupported, c.unsupported) << c.format;
    }
}

// parseBody keeps a whole Xray configuration as a single server holding JSON, named after
// "remarks", and does not split its two outbounds. The Clash half shows that readable YAML without
// usable proxies gives an empty result.
TEST(ProxyFormatsTest, XrayConfigurationsAndOddDocumentsStayAsTheyWere) {
    // An Xray configuration names its protocol "protocol": one server, the configuration itself.
    const std::string xray =
        R"({"remarks":"X","outbounds":[{"protocol":"vless","settings":{}},{"protocol":"freedom"}]})";
    const SubscriptionParser::Body fromXray = SubscriptionParser::parseBody(xray);
    // Has to stop the test on a wrong count, because the next lines index the first server.
    ASSERT_EQ(fromXray.servers.size(), 1u);
    EXPECT_EQ(fromXray.servers[0].name, "X");
    EXPECT_TRUE(fromXray.servers[0].json.has_value());

    // Clash documents without a proxy list, or with entries that are not proxies.
    for (const char* yaml :
         {"proxies: 5\n", "proxies:\n- 1\n- [a]\n- {type: vless}\n", "mode: rule\n"}) {
        const std::optional<Json> document = readYamlDocument(yaml);
        ASSERT_TRUE(document.has_value()) << yaml;
        const SubscriptionParser::Body body = SubscriptionParser::parseClash(*document);
        // An entry without an address is no proxy, whatever its type.
        EXPECT_TRUE(body.servers.empty()) << yaml;
        // Such entries are not counted as unsupported either; `{type: vless}` is passed over
        // without a trace.
        EXPECT_EQ(body.unsupported, 0u) << yaml;
    }
}

// A plain scalar gets its type from its look, a quoted one stays text: `1` is a number and `'1'` a
// string. `007` stays a string, since a number would lose the zeros, and the colons in
// `2001:db8::5` start no nested mapping as no space follows them.
TEST(YamlDocumentTest, ReadsScalarsByTheirLookAndRefusesDeepNesting) {
    const std::optional<Json> document = readYamlDocument(
        "a: 1\nb: '1'\nc: 007\nd: true\ne: 'true'\nf: ~\ng: [x, {y: 2}]\nh: 2001:db8::5\n");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(json::compact(*document),
              R"({"a":1,"b":"1","c":"007","d":true,"e":"true","f":null,"g":["x",{"y":2}],)"
              R"("h":"2001:db8::5"})");

    EXPECT_FALSE(readYamlDocument("a: [unclosed\n").has_value());
    const std::string deep =
        "a: " + std::string(kMaxYamlDepth + 1, '[') + std::string(kMaxYamlDepth + 1, ']') + "\n";
    EXPECT_FALSE(readYamlDocument(deep).has_value());
    // The outer mapping is a level too, so with kMaxYamlDepth - 1 brackets the document nests
    // kMaxYamlDepth deep and still has to be read.
    const std::string fine =
        "a: " + std::string(kMaxYamlDepth - 1, '[') + std::string(kMaxYamlDepth - 1, ']') + "\n";
    EXPECT_TRUE(readYamlDocument(fine).has_value());
}

}  // namespace
}  // namespace zelvan
