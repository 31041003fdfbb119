/*
 * Exercises ConfigBuilder from a server, given as a link or as JSON text, plus settings, through
 * to the configuration it produces. Large results go through render and expectGolden against files
 * in the data directory; smaller cases keep their expected value beside the input. The two
 * complete builds return text, which is parsed again before it is inspected, while the base and
 * settings steps work on a Json value directly. Settings are applied in place, so a base
 * configuration has to be built first and is rebuilt for each case. The environment can switch the
 * golden comparison to writing, and then those tests compare nothing.
 */
#include "core/config/config_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/links/share_link.h"
#include "text/base64.h"

namespace zelvan {
namespace {

// Golden files hold the expected configurations indented by two spaces; the compact texts for
// the core are compared through their indented form after checking that they are compact.
// UPDATE_GOLDENS=1 rewrites them (review the diff like code).
const std::string kDataDir = std::string(ZELVAN_TEST_DATA_DIR) + "/config_builder/";

constexpr int kStatsPort = 10085;
constexpr int kProbePort = 20000;

// Binary mode keeps line endings as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened records a failure without stopping the test and yields an empty string, so
// a second, derived failure may follow.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Only the exact value "1" counts; "true" or "0" leaves the tests comparing. The null check has to
// come first, because building a std::string from a null pointer is undefined.
bool updatingGoldens() {
    const char* value = std::getenv("UPDATE_GOLDENS");
    return value != nullptr && std::string(value) == "1";
}

// When updating, the text is written and nothing is compared, so a passing run says nothing about
// correctness; run again without the variable to compare. The temporary stream is closed at the
// end of its statement, before the function returns.
void expectGolden(const std::string& name, const std::string& text) {
    const std::string path = kDataDir + name + ".json";
    if (updatingGoldens()) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, readFile(path)) << "differs from " << path;
}

// The final newline is part of the golden files too. Both the Json builds and the compact texts
// end up here, so one format serves every golden.
std::string indented(const Json& config) {
    return json::pretty(config) + "\n";
}

// The indented form of a configuration text that must be compact.
std::string indentedCompact(const std::string& text) {
    // Unreadable text is reported and turned into an empty string, which keeps the dereferences
    // below valid and lets the remaining cases run.
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed) {
        ADD_FAILURE() << "not JSON: " << text;
        return {};
    }
    // Printing the parsed value again must give back the same text. `{"a": 1}` would come back as
    // `{"a":1}` and fail here, although its indented form would match a golden.
    EXPECT_EQ(text, json::compact(*parsed)) << "not compact";
    return indented(*parsed);
}

// The check does not stop the test, so text that fails to parse falls back to an empty object
// instead of dereferencing an empty optional. "{}" is therefore the way to ask for settings with
// nothing specified.
AppSettings settingsFrom(std::string_view text) {
    const std::optional<Json> object = json::parse(text);
    EXPECT_TRUE(object && object->is_object()) << text;
    return AppSettings::fromJson(object.value_or(Json::object()));
}

// Takes text rather than a parsed value, so a case can hand the builder something broken such as
// "not json" and see how it reacts.
ServerItem jsonServer(std::string json) {
    return ServerItem("test", std::nullopt, std::move(json));
}
ServerItem fixtureServer(const std::string& name) {
    return jsonServer(readFile(kDataDir + "inputs/" + name));
}
ServerItem linkServer(std::string link) {
    return ServerItem("test", std::move(link));
}

// How far render takes the server: Base converts it without settings, Apply adds the settings to
// that result, and Tun and Probe ask for the complete texts meant for the core.
enum class Build { Base, Apply, Tun, Probe };

// One golden comparison. `golden` is the file name without directory or ".json", and `settings` is
// JSON text that render parses. The pointers own nothing, so they must refer to string literals or
// other storage that outlives the case.
struct GoldenCase {
    const char* golden;
    Build build;
    ServerItem server;
    const char* settings;
};

// Settings are parsed before the switch, so a Base case needs valid JSON there as well, even
// though it does not use them.
std::string render(const GoldenCase& c) {
    const AppSettings settings = settingsFrom(c.settings);
    switch (c.build) {
        case Build::Base:
            return indented(ConfigBuilder::base(c.server));
        case Build::Apply: {
            // applySettings changes the configuration it is given, so it needs a mutable base. It
            // also receives the server, because a link and a JSON server are not treated alike.
            Json config = ConfigBuilder::base(c.server);
            ConfigBuilder::applySettings(config, c.server, settings);
            return indented(config);
        }
        case Build::Tun:
            // The complete builds return text, so they take the path that checks compactness; the
            // Json builds above have no text form to check yet.
            return indentedCompact(ConfigBuilder::forWindowsTun(c.server, kStatsPort, settings));
        case Build::Probe:
            return indentedCompact(ConfigBuilder::forProbe(c.server, kProbePort, settings));
    }
    // Not reached for the four enumerators, each of which returns above; it gives the function a
    // value on the path after the switch.
    return {};
}

// A mismatch does not end the loop, so one run reports each differing golden, and an update run
// rewrites the whole list. The trace adds the golden's name to failures raised inside the helpers,
// such as text that is not JSON.
void expectGoldens(const std::vector<GoldenCase>& cases) {
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.golden);
        expectGolden(c.golden, render(c));
    }
}

TEST(ConfigBuilderTest, JsonServerConfigurationsMatchGoldens) {
    const ServerItem minimal = fixtureServer("minimal.json");
    const ServerItem full = fixtureServer("full.json");
    expectGoldens({
        {"apply_minimal_defaults", Build::Apply, minimal, "{}"},
        {"apply_minimal_fragment_mux_ipv4", Build::Apply, minimal,
         R"({"fragment": true, "fragmentPackets": "1-3", "fragmentLength": "",
             "fragmentInterval": "5", "mux": true, "muxConcurrency": 0, "ipMode": "ipv4"})"},
        {"apply_minimal_routing", Build::Apply, minimal, R"({"directTm": true, "blockAds": true})"},
        {"apply_full_all", Build::Apply, full,
         R"({"ipMode": "ipv6", "fragment": true, "mux": true, "muxConcurrency": 500,
             "proxyDomains": "https://Example.com/path?q=1\n*.video.example keyword:ads",
             "directDomains": "site.example, geosite:private; geoip:ru",
             "directTm": true, "blockAds": true})"},
        {"tun_minimal_defaults", Build::Tun, minimal, "{}"},
        // Each IP mode: IPv6 is routed into the tunnel always; IPv4 only drops it there.
        {"tun_minimal_ipv4", Build::Tun, minimal, R"({"ipMode": "ipv4"})"},
        {"tun_minimal_ipv6", Build::Tun, minimal, R"({"ipMode": "ipv6"})"},
        {"tun_minimal_local_proxy", Build::Tun, minimal,
         R"({"localProxy": true, "socksPort": 20808, "httpPort": 20809, "mtu": 9500,
             "dns": "192.0.2.53; 10.0.0.1, 198.51.100.53 192.0.2.53"})"},
        {"tun_full_all", Build::Tun, full,
         R"({"localProxy": true, "allowLan": true, "mtu": 1000, "ipMode": "ipv4",
             "proxyDomains": "proxied.example", "directDomains": "direct.example",
             "directTm": true, "blockAds": true, "fragment": true, "mux": true})"},
        {"probe_minimal_defaults", Build::Probe, minimal, "{}"},
        {"probe_full", Build::Probe, full,
         R"({"ipMode": "ipv6", "fragment": true, "mux": true, "directTm": true,
             "blockAds": true, "proxyDomains": "x.example"})"},
    });
}

// Covers the link path, where the builder converts and repairs what it was given instead of taking
// JSON as it is. Base cases carry "{}" only because render parses the settings regardless. In the
// first link "%2C" and "%2F" decode to a comma and a slash, so the "alpn" list reads "h2,http/1.1"
// before the WebSocket repair.
TEST(ConfigBuilderTest, LinkServerConfigurationsMatchGoldens) {
    const std::string id = "11111111-2222-3333-4444-555555555555";
    // A vmess body whose Base64 lacks its final "=".
    const std::string vmessBody =
        "eyJ2IjoiMiIsInBzIjoidm0iLCJhZGQiOiIxMjcuMC4wLjEiLCJwb3J0IjoiODQ0MyIsImlkIjoiMTExMTExMTEt"
        "MjIyMi0zMzMzLTQ0NDQtNTU1NTU1NTU1NTU1IiwiYWlkIjoiMCIsInNjeSI6ImF1dG8iLCJuZXQiOiJodHRwdXBn"
        "cmFkZSIsInR5cGUiOiJub25lIiwiaG9zdCI6ImguZXhhbXBsZS5jb20iLCJwYXRoIjoiL3VwIiwidGxzIjoidGxz"
        "Iiwic25pIjoic25pLmV4YW1wbGUuY29tIiwiZm0iOiJ7XCJ0Y3BcIjpbe1widHlwZVwiOlwieFwifV19In0";
    // Padded Base64 has a length divisible by four. If the body is edited and happens to reach
    // such a length, the case would no longer cover missing padding, so the test stops here
    // instead of passing for the wrong reason.
    ASSERT_NE(vmessBody.size() % 4, 0u);
    expectGoldens({
        {"base_vless_ws_tls", Build::Base,
         linkServer("vless://" + id +
                    "@example.com:8443?type=ws&host=cdn.example.com&security=tls"
                    "&alpn=h2%2Chttp%2F1.1#ws"),
         "{}"},
        {"base_vless_httpupgrade_tls", Build::Base,
         linkServer("vless://" + id +
                    "@example.com?type=httpupgrade&host=up.example.com&path=&security=tls#hu"),
         "{}"},
        {"base_vmess_httpupgrade_finalmask", Build::Base, linkServer("vmess://" + vmessBody), "{}"},
        {"base_vless_reality", Build::Base,
         linkServer("vless://" + id +
                    "@example.com:443?type=tcp&security=reality&sni=www.example.com"
                    "&pbk=PUBKEY&sid=ab12#r"),
         "{}"},
        {"tun_link_vless_tcp", Build::Tun,
         linkServer("vless://" + id +
                    "@example.com:8443?type=tcp&security=tls&sni=example.com&fp=firefox#t"),
         R"({"fragment": true, "mux": true, "dns": "192.0.2.53", "ipMode": "ipv4"})"},
        {"probe_link_hysteria2", Build::Probe,
         linkServer("hysteria2://secret@example.com:8443?sni=example.com#h"),
         R"({"fragment": true, "mux": true})"},
    });
}

// The repaired transport and TLS settings of links that need a repair the goldens do not show.
TEST(ConfigBuilderTest, LinkStreamRepairs) {
    // One link and one section of the result. The section is compared as a whole, so a member that
    // should not be there fails just as a missing one does.
    struct Case {
        std::string link;
        const char* key;  // in the first outbound's streamSettings
        Json expected;
    };
    // The trojan links name no "security" and still get TLS settings, with the "randomized"
    // fingerprint; the vless links that ask for TLS without naming a fingerprint get "chrome". The
    // first two cases differ from the third only in the host, which isolates the rule about server
    // names.
    const Case cases[] = {
        // A server name only for a domain, never for an address.
        {"trojan://secret@127.0.0.1:8443", "tlsSettings",
         Json{{"serverName", ""}, {"fingerprint", "randomized"}}},
        {"trojan://secret@[::1]:8443", "tlsSettings",
         Json{{"serverName", ""}, {"fingerprint", "randomized"}}},
        {"trojan://secret@example.com:8443", "tlsSettings",
         Json{{"serverName", "example.com"}, {"fingerprint", "randomized"}}},
        {"vless://id@example.com?type=tcp&security=tls", "tlsSettings",
         Json{{"serverName", "example.com"}, {"fingerprint", "chrome"}}},
        // An empty "sni" leaves the name to the transport's host.
        {"vless://id@127.0.0.1?type=xhttp&host=x.example&security=tls&sni=", "tlsSettings",
         Json{{"serverName", "x.example"}, {"fingerprint", "chrome"}}},
        // Only a WebSocket transport loses "h2".
        {"vless://id@example.com?type=tcp&security=tls&sni=s.example&alpn=h2%2Chttp%2F1.1",
         "tlsSettings",
         Json{{"serverName", "s.example"},
              {"alpn", Json::array({"h2", "http/1.1"})},
              {"fingerprint", "chrome"}}},
        // The repairs read the link as the converter does: "&amp;" separators, a vmess name.
        {"vless://id@example.com?type=httpupgrade&amp;host=up.example&amp;path=%2Fu",
         "httpupgradeSettings", Json{{"host", "up.example"}, {"path", "/u"}}},
        {"vmess://" +
             base64::encode(
                 R"({"add":"example.com","net":"httpupgrade","host":"up.example","path":"/u"})") +
             "#name",
         "httpupgradeSettings", Json{{"host", "up.example"}, {"path", "/u"}}},
        // An empty WebSocket path becomes "/"; the Host header becomes the host.
        {"vless://id@example.com?type=ws&path=&host=h.example", "wsSettings",
         Json{{"path", "/"}, {"host", "h.example"}}},
    };
    for (const Case& c : cases) {
        // The configuration is mutable because indexing a mutable Json with a missing key yields
        // null. A missing section then shows up as a failed comparison that prints the link.
        Json config = ConfigBuilder::base(linkServer(c.link));
        EXPECT_EQ(config["outbounds"][0]["streamSettings"][c.key], c.expected) << c.link;
    }
}

TEST(ConfigBuilderTest, LinkErrorsPassThroughAndOddParametersAreIgnored) {
    // A scheme in capitals, a single slash and an unknown scheme each fail the conversion. base
    // lets the LinkError out unchanged rather than turning it into a ConfigError, so callers have
    // to expect both types.
    for (const char* link : {"VLESS://id@example.com", "vless:/id", "unknown://x"}) {
        EXPECT_THROW(ConfigBuilder::base(linkServer(link)), LinkError) << link;
    }
    // An "fm" that is not a JSON object adds no mask; the rest of the link still converts.
    Json config =
        ConfigBuilder::base(linkServer("vless://id@example.com?type=httpupgrade&fm=%7Bbad"));
    // "%7Bbad" decodes to "{bad", which cannot be parsed. The link also names neither host nor
    // path, so the transport settings show the fallbacks: an empty host and "/" as the path.
    const Json& stream = config["outbounds"][0]["streamSettings"];
    EXPECT_FALSE(stream.contains("finalmask"));
    EXPECT_EQ(stream["httpupgradeSettings"], (Json{{"host", ""}, {"path", "/"}}));
}

// The address the lockdown lets the core reach: the first outbound's, from a link or a JSON
// configuration; none when the configuration names none or cannot be read.
TEST(ConfigBuilderTest, ServerHostIsTheFirstOutboundsAddress) {
    // A missing host is an empty optional, not an empty string, and the comparison keeps the two
    // apart.
    struct Case {
        ServerItem server;
        std::optional<std::string> host;
    };
    // The address sits in different places by protocol: shadowsocks lists it under "servers",
    // vless under "vnext". The last two cases give an empty result where base would throw, so a
    // caller of serverHost needs no handler for an unreadable server.
    const Case cases[] = {
        {linkServer("vless://id@192.0.2.7:443?type=tcp"), "192.0.2.7"},
        {linkServer("trojan://secret@example.com:8443"), "example.com"},
        {jsonServer(R"({"outbounds":[{"protocol":"shadowsocks",
                        "settings":{"servers":[{"address":"198.51.100.4","port":1}]}}]})"),
         "198.51.100.4"},
        {jsonServer(R"({"outbounds":[{"protocol":"vless",
                        "settings":{"vnext":[{"address":"v.example","port":1}]}}]})"),
         "v.example"},
        {jsonServer(R"({"outbounds":[{"protocol":"freedom"}]})"), std::nullopt},
        {jsonServer("not json"), std::nullopt},
        {linkServer("unknown://x"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The message shows the link if there is one and the JSON text otherwise, since a case has
        // one or the other.
        EXPECT_EQ(ConfigBuilder::serverHost(c.server), c.host)
            << c.server.link.value_or(c.server.json.value_or(""));
    }
}

// Settings that must leave a JSON server's configuration exactly as it was.
TEST(ConfigBuilderTest, SettingsThatDoNotApplyLeaveTheConfigurationAlone) {
    // There is no expected value because `config` is both the input and the required result.
    struct Case {
        const char* config;
        const char* settings;
    };
    // Each case has one obstacle and switches on the setting it should stop, so a failure points
    // at a single condition. The exceptions are the "hysteria" outbound without stream settings
    // and the list holding a bare string, which must resist fragmentation and multiplexing
    // together.
    const Case cases[] = {
        // Fragmentation: transports it cannot split, an existing dialer, a TCP mask.
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless","streamSettings":{"network":"kcp"}}]})",
         R"({"fragment": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless","streamSettings":{"network":"mkcp"}}]})",
         R"({"fragment": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless","streamSettings":{"network":"quic"}}]})",
         R"({"fragment": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"x","streamSettings":{"network":"hysteria"}}]})",
         R"({"fragment": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"hysteria"}]})",
         R"({"fragment": true, "mux": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless",
             "streamSettings":{"sockopt":{"dialerProxy":"chain"}}},{"tag":"chain"}]})",
         R"({"fragment": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless",
             "streamSettings":{"finalmask":{"tcp":[{"type":"x"}]}}}]})",
         R"({"fragment": true})"},
        // Multiplexing: a flow, an existing value, transports and protocols that cannot carry it.
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"users":[
             {"id":"u","flow":"xtls-rprx-vision"}]}]}}]})",
         R"({"mux": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"vmess","mux":{"enabled":false}}]})",
         R"({"mux": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"vless","streamSettings":{"network":"xhttp"}}]})",
         R"({"mux": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"trojan",
             "streamSettings":{"network":"splithttp"}}]})",
         R"({"mux": true})"},
        {R"({"outbounds":[{"tag":"proxy","protocol":"socks"}]})", R"({"mux": true})"},
        // No proxy outbound to work on.
        {R"({"outbounds":["proxy"]})", R"({"fragment": true, "mux": true})"},
        // DNS: a JSON server keeps its own section; nothing is added without an IP family.
        {R"({"outbounds":[{"tag":"proxy"}]})", R"({"ipMode": "auto", "dns": "9.9.9.9"})"},
        {R"({"outbounds":[{"tag":"proxy"}],"dns":{}})", R"({"ipMode": "dual"})"},
        {R"({"outbounds":[{"tag":"proxy"}],"dns":{"servers":["127.0.0.53"]}})", "{}"},
    };
    for (const Case& c : cases) {
        const ServerItem server = jsonServer(c.config);
        Json config = ConfigBuilder::base(server);
        ConfigBuilder::applySettings(config, server, settingsFrom(c.settings));
        // Both sides go through the same printer, so line breaks inside the raw literals do not
        // matter, while the order of members does. The expected side is parsed afresh because
        // applySettings works on its argument.
        EXPECT_EQ(json::pretty(config), json::pretty(*json::parse(c.config)))
            << c.config << "\nwith " << c.settings;
    }
}

// Counterpart of the cases above: values that look like an obstacle but are empty must not hold
// fragmentation back.
TEST(ConfigBuilderTest, FragmentAppliesWhereNothingStandsInItsWay) {
    // A null dialer and an empty TCP mask do not count.
    for (const char* stream :
         {R"({"sockopt":{"dialerProxy":null}})", R"({"network":"ws","finalmask":{"tcp":[]}})"}) {
        const ServerItem server = jsonServer(
            std::string(R"({"outbounds":[{"tag":"proxy","protocol":"vless","streamSettings":)") +
            stream + "}]}");
        Json config = ConfigBuilder::base(server);
        ConfigBuilder::applySettings(config, server, settingsFrom(R"({"fragment": true})"));
        // Fragmentation has two halves that must agree: the proxy outbound dials through the tag
        // "fragment", and an outbound with that tag exists. One without the other would leave the
        // dialer pointing at nothing.
        EXPECT_EQ(config["outbounds"][0]["streamSettings"]["sockopt"]["dialerProxy"], "fragment")
            << stream;
        // Stops the test if nothing was added, because the next line indexes the second element.
        // It also fixes the position: the new outbound goes behind the proxy, which must stay
        // first.
        ASSERT_EQ(config["outbounds"].size(), 2u) << stream;
        EXPECT_EQ(config["outbounds"][1]["tag"], "fragment") << stream;
    }
}

TEST(ConfigBuilderTest, MuxAppliesToTheFourProtocolsWithBoundedConcurrency) {
    // Pairs of requested and resulting concurrency. Values below the range rise to 1 (0 and -5),
    // values above it drop to 128 (500), and the ends 1 and 128 stay as they are.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1},   {-5, 1},    {1, 1},
                                                           {64, 64}, {128, 128}, {500, 128}};
    for (const char* protocol : {"vless", "vmess", "trojan", "shadowsocks"}) {
        // The outbound carries no tag, so the setting has to find it by its position and not by
        // the name "proxy".
        const ServerItem server =
            jsonServer(std::string(R"({"outbounds":[{"protocol":")") + protocol + R"("}]})");
        for (auto [concurrency, expected] : cases) {
            // The fields are set directly instead of through settingsFrom, so the limit cannot
            // come from reading the settings; it has to hold for values already stored in them.
            AppSettings settings;
            settings.mux = true;
            settings.muxConcurrency = concurrency;
            Json config = ConfigBuilder::base(server);
            ConfigBuilder::applySettings(config, server, settings);
            EXPECT_EQ(config["outbounds"][0]["mux"],
                      (Json{{"enabled", true}, {"concurrency", expected}}))
                << protocol << " " << concurrency;
        }
    }
}

TEST(ConfigBuilderTest, AllowLanChangesOnlyTheListenAddresses) {
    const ServerItem server = fixtureServer("full.json");
    AppSettings settings;
    settings.localProxy = true;
    // Both builds use the same settings object, and only allowLan changes between them. Any
    // difference between the two results therefore comes from that one switch.
    Json local = *json::parse(ConfigBuilder::forWindowsTun(server, kStatsPort, settings));
    settings.allowLan = true;
    Json lan = *json::parse(ConfigBuilder::forWindowsTun(server, kStatsPort, settings));
    // Inbound 0 is the tunnel's own; with localProxy on, the two local proxies follow at 1 and 2.
    // The loop depends on that order.
    for (int i : {1, 2}) {
        EXPECT_EQ(local["inbounds"][i]["listen"], "127.0.0.1");
        EXPECT_EQ(lan["inbounds"][i]["listen"], "0.0.0.0");
        // Puts the one permitted difference back, so the comparison after the loop covers the
        // whole configuration and catches a change anywhere else.
        lan["inbounds"][i]["listen"] = "127.0.0.1";
    }
    EXPECT_EQ(lan, local);
}

TEST(ConfigBuilderTest, SmallOperationsOnOddConfigurations) {
    // proxyTag both returns a tag and may write it into the configuration, so a case states the
    // two results separately.
    struct Case {
        const char* config;
        const char* tag;
        const char* afterTag;  // the configuration after proxyTag
    };
    // Only the first element is considered: in `[7,{}]` it is not an object, so nothing is written
    // although the second could take a tag, and the answer is still "proxy". A tag that is empty
    // or not a string is replaced where it stands, keeping the member order, while a missing one
    // is added at the end.
    const Case cases[] = {
        {"{}", "proxy", "{}"},
        {R"({"outbounds":null})", "proxy", R"({"outbounds":null})"},
        {R"({"outbounds":[]})", "proxy", R"({"outbounds":[]})"},
        {R"({"outbounds":[7,{}]})", "proxy", R"({"outbounds":[7,{}]})"},
        {R"({"outbounds":[{"tag":""}]})", "proxy", R"({"outbounds":[{"tag":"proxy"}]})"},
        {R"({"outbounds":[{"tag":5,"a":1}]})", "proxy", R"({"outbounds":[{"tag":"proxy","a":1}]})"},
        {R"({"outbounds":[{"a":1}]})", "proxy", R"({"outbounds":[{"a":1,"tag":"proxy"}]})"},
        {R"({"outbounds":[{"tag":"main"}]})", "main", R"({"outbounds":[{"tag":"main"}]})"},
    };
    for (const Case& c : cases) {
        Json config = *json::parse(c.config);
        // Has to run before the comparison below, which looks at what this call left behind in
        // `config`.
        EXPECT_EQ(ConfigBuilder::proxyTag(config), c.tag) << c.config;
        EXPECT_EQ(json::compact(config), c.afterTag) << c.config;
    }

    // A null section is treated like a missing one: the outbound list is created in its place, and
    // the untouched "routing" stays null until its rules are asked for.
    Json config = *json::parse(R"({"outbounds":null,"routing":null})");
    ConfigBuilder::ensureDirectOutbound(config);
    // The second call must find the outbound added by the first and leave the list with a single
    // entry, so code may call this without checking beforehand.
    ConfigBuilder::ensureDirectOutbound(config);
    EXPECT_EQ(
        json::compact(config),
        R"({"outbounds":[{"tag":"direct","protocol":"freedom","settings":{}}],"routing":null})");
    // Any outbound tagged "direct" will do, whatever it is.
    Json own = *json::parse(R"({"outbounds":[{"tag":"direct","protocol":"x"}]})");
    ConfigBuilder::ensureDirectOutbound(own);
    EXPECT_EQ(json::compact(own), R"({"outbounds":[{"tag":"direct","protocol":"x"}]})");

    // The rules list is live: what is added to it is part of the configuration.
    Json& rules = ConfigBuilder::routingRules(config);
    // Asking for the rules turned the null "routing" into an object with a list inside, so there
    // is something to append to.
    rules.push_back("r");
    EXPECT_EQ(json::compact(config["routing"]), R"({"rules":["r"]})");
}

// Every wrong type in a JSON server is a ConfigError that names the value, never another
// exception. Errors that only the tunnel meets leave the probe working.
TEST(ConfigBuilderTest, WrongTypesAreConfigErrors) {
    struct Case {
        std::optional<std::string> json;
        std::string message;
        // False for the sections whose wrong type stops the tunnel but not the probe: "routing"
        // and "policy". A damaged "dns" or outbound stops both.
        bool probeFails;
    };
    const std::string notJson = "the server's configuration is not readable JSON";
    const std::string notObject = "the server's configuration must be a JSON object";
    const std::string outbounds = R"("outbounds" must be a list)";
    // An unfinished object that each case completes with one bad member and the closing `}]}`. The
    // messages speak of the first outbound because this is the only one in the list.
    const std::string vless = R"({"outbounds":[{"protocol":"vless",)";
    // The 600 nested lists are well-formed JSON and still count as unreadable, so nesting depth is
    // limited somewhere below that. Text that cannot be read and a server with no text at all give
    // different messages.
    const Case cases[] = {
        {"", notJson, true},
        {R"({"outbounds": [)", notJson, true},
        {std::string(600, '[') + std::string(600, ']'), notJson, true},
        {"[]", notObject, true},
        {R"("text")", notObject, true},
        {std::nullopt, "the server has neither a configuration nor a link", true},
        {R"({"outbounds":"x"})", outbounds, true},
        {R"({"outbounds":{}})", outbounds, true},
        {R"({"outbounds":[],"dns":[]})", R"("dns" must be an object)", true},
        {R"({"outbounds":[],"dns":"1.1.1.1"})", R"("dns" must be an object)", true},
        {R"({"outbounds":[],"routing":[]})", R"("routing" must be an object)", false},
        {R"({"outbounds":[],"routing":{"rules":{}}})", R"("routing.rules" must be a list)", false},
        {R"({"outbounds":[],"policy":[]})", R"("policy" must be an object)", false},
        {R"({"outbounds":[],"policy":{"system":true}})", R"("policy.system" must be an object)",
         false},
        {vless + R"("settings":"x"}]})", R"("settings" of the first outbound must be an object)",
         true},
        {vless + R"("streamSettings":[]}]})",
         R"("streamSettings" of the first outbound must be an object)", true},
        {vless + R"("streamSettings":{"sockopt":"x"}}]})",
         R"("streamSettings.sockopt" of the first outbound must be an object)", true},
        {vless + R"("settings":{"vnext":{}}}]})",
         R"("settings.vnext" of the first outbound must be a list)", true},
        {vless + R"("settings":{"vnext":["x"]}}]})",
         R"(the first "settings.vnext" entry of the first outbound must be an object)", true},
        {vless + R"("settings":{"vnext":[{"users":{}}]}}]})",
         R"("users" of the first "settings.vnext" entry must be a list)", true},
        {vless + R"("settings":{"vnext":[{"users":[null]}]}}]})",
         R"(the first user of the first "settings.vnext" entry must be an object)", true},
    };
    const AppSettings settings;
    for (const Case& c : cases) {
        const ServerItem server("test", std::nullopt, c.json);
        // Shortened to 60 characters so that the deeply nested input does not flood the failure
        // output.
        const std::string input = c.json.value_or("(none)").substr(0, 60);
        // Runs one build and tells three outcomes apart: no exception, a ConfigError whose text
        // must match exactly, and any other standard exception, which is reported with its own
        // message. The specific handler comes first because handlers are tried in order and the
        // general one could otherwise take its errors.
        auto expectError = [&](auto build, const char* what) {
            try {
                build();
                ADD_FAILURE() << what << " accepted " << input;
            } catch (const ConfigError& e) {
                EXPECT_EQ(e.what(), c.message) << what << " of " << input;
            } catch (const std::exception& e) {
                ADD_FAILURE() << what << " of " << input << " threw another error: " << e.what();
            }
        };
        // The tunnel build must reject every case, whatever `probeFails` says; that flag only
        // decides what is expected of the probe.
        expectError([&] { ConfigBuilder::forWindowsTun(server, kStatsPort, settings); }, "tunnel");
        if (c.probeFails) {
            expectError([&] { ConfigBuilder::forProbe(server, kProbePort, settings); }, "probe");
        } else {
            // The probe has to succeed despite the wrong type, so a server can still be tested
            // when only its routing or policy is damaged.
            EXPECT_NO_THROW(ConfigBuilder::forProbe(server, kProbePort, settings)) << input;
        }
    }

    // The three helpers accept any Json and can be called without base, so each has to reject a
    // top level that is not an object itself.
    Json notAnObject = Json::array();
    EXPECT_THROW(ConfigBuilder::proxyTag(notAnObject), ConfigError);
    EXPECT_THROW(ConfigBuilder::ensureDirectOutbound(notAnObject), ConfigError);
    EXPECT_THROW(ConfigBuilder::routingRules(notAnObject), ConfigError);
}

TEST(ConfigBuilderTest, JsonServerBaseIsItsOwnObjectUnrepaired) {
    // Written in compact form so that it can be compared directly with the output. "z" before "a"
    // shows that member order survives, and the null member that nothing is dropped. The list used
    // as a WebSocket path and the empty TLS settings would be candidates for repair in a link, but
    // stay as they are here.
    const std::string text =
        R"({"z":1,"outbounds":[{"protocol":"vless","streamSettings":{"network":"ws",)"
        R"("security":"tls","wsSettings":{"path":["/a"]},"tlsSettings":{}}}],"a":null})";
    EXPECT_EQ(json::compact(ConfigBuilder::base(jsonServer(text))), text);
}

// A seller's JSON cannot open a way back in: its reverse bridge and portal, its API and the
// rules for entry points that are not ours are gone from what the core runs.
TEST(ConfigBuilderTest, ForeignEntryPointsAreDropped) {
    // The four rules cover the forms "inboundTag" can take: a list naming only a foreign entry, a
    // plain string, a list mixing a foreign entry with "tun", and no tag at all.
    const ServerItem server = jsonServer(
        R"({"outbounds":[{"tag":"proxy","protocol":"vless"},{"tag":"out","protocol":"freedom"}],)"
        R"("reverse":{"bridges":[{"tag":"bridge","domain":"r.example"}]},)"
        R"("api":{"tag":"api","services":["HandlerService"]},)"
        R"("inbounds":[{"tag":"api","protocol":"dokodemo-door","port":10085}],)"
        R"("routing":{"rules":[{"inboundTag":["bridge"],"outboundTag":"out"},)"
        R"({"inboundTag":"api","outboundTag":"api"},)"
        R"({"inboundTag":["bridge","tun"],"outboundTag":"out"},)"
        R"({"domain":["ads.example"],"outboundTag":"out"}]}})");
    AppSettings settings;
    settings.localProxy = false;
    const Json tun = *json::parse(ConfigBuilder::forWindowsTun(server, kStatsPort, settings));
    EXPECT_FALSE(tun.contains("reverse"));
    EXPECT_FALSE(tun.contains("api"));
    const Json& rules = tun["routing"]["rules"];
    // Two of the four seller rules vanish, for "bridge" and "api". The mixed one is kept but
    // reduced to "tun", and the one without an inbound tag is untouched, so two remain behind
    // ours. Stopping here protects the indexing below.
    ASSERT_EQ(rules.size(), 3u);  // our DNS rule first, then what is left of the seller's
    EXPECT_EQ(json::compact(rules[1]), R"({"inboundTag":["tun"],"outboundTag":"out"})");
    EXPECT_EQ(json::compact(rules[2]), R"({"domain":["ads.example"],"outboundTag":"out"})");
    // The seller's own inbound list, which held the "api" entry, has been replaced: the first
    // inbound is now the tunnel.
    EXPECT_EQ(json::compact(tun["inbounds"][0]["tag"]), R"("tun")");

    const Json probe = *json::parse(ConfigBuilder::forProbe(server, kProbePort, settings));
    EXPECT_FALSE(probe.contains("reverse"));
    EXPECT_FALSE(probe.contains("api"));
}

// Every "listen" value anywhere in `config`.
void collectListens(const Json& value, std::vector<std::string>& found) {
    // Results are appended in document order and the vector is not cleared, so a caller that
    // reuses it has to empty it first. Values that are neither objects nor arrays end the
    // recursion.
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (key == "listen") {
                found.push_back(json::textForm(member));
            }
            // Runs for a "listen" member as well, so an address nested inside another one would
            // also be found.
            collectListens(member, found);
        }
    } else if (value.is_array()) {
        for (const Json& element : value) {
            collectListens(element, found);
        }
    }
}

// A probe of a seller's JSON runs nothing of the seller's beside the one exchange, and nothing
// in it listens beyond loopback; the tunnel puts its own counters in the seller's place.
TEST(ConfigBuilderTest, AProbeStartsNothingOfTheSellersBesideTheExchange) {
    const std::string outbounds = R"("outbounds":[{"tag":"proxy","protocol":"vless"}])";
    // Each entry is a single member without its enclosing braces, to be joined with the outbounds
    // into one configuration. Testing them one at a time shows which section got through.
    const std::string sections[] = {
        R"("metrics":{"tag":"m","listen":"0.0.0.0:11111"})",
        R"("observatory":{"subjectSelector":["proxy"],"probeUrl":"http://198.51.100.1/"})",
        R"("burstObservatory":{"subjectSelector":["proxy"],"pingConfig":{"interval":"1s"}})",
        R"("fakedns":[{"ipPool":"198.18.0.0/15","poolSize":65535}])",
        R"("stats":{})",
        R"("policy":{"system":{"statsInboundUplink":true},"levels":{"0":{"handshake":1}}})",
        R"("api":{"tag":"api","listen":"0.0.0.0:10085","services":["StatsService"]})",
        R"("inbounds":[{"tag":"in","protocol":"socks","listen":"0.0.0.0","port":1080}])",
    };
    // "inbounds" is absent from this list because the probe needs an inbound of its own; the
    // seller's is caught by the listen addresses instead.
    const char* seller[] = {"metrics", "observatory", "burstObservatory", "fakedns", "stats",
                            "policy",  "api"};
    AppSettings settings;
    // The local proxies listen too and would add their addresses to the tunnel's list checked
    // below.
    settings.localProxy = false;
    for (const std::string& section : sections) {
        SCOPED_TRACE(section);
        const ServerItem server = jsonServer("{" + section + "," + outbounds + "}");
        const Json probe = *json::parse(ConfigBuilder::forProbe(server, kProbePort, settings));
        for (const char* key : seller) {
            EXPECT_FALSE(probe.contains(key)) << key;
        }
        std::vector<std::string> listens;
        collectListens(probe, listens);
        EXPECT_EQ(listens, std::vector<std::string>{"127.0.0.1"});

        const Json tun = *json::parse(ConfigBuilder::forWindowsTun(server, kStatsPort, settings));
        listens.clear();
        collectListens(tun, listens);
        // Here the address includes the port, because it belongs to the counters and not to an
        // inbound. The tunnel inbound contributes no "listen" at all. For the seller's API section
        // the port is the same, so only the loopback address proves the replacement.
        EXPECT_EQ(listens, std::vector<std::string>{"127.0.0.1:" + std::to_string(kStatsPort)});
    }
}

// In a seller's JSON an outbound tagged "direct" or "block" may be a freedom with a redirect or
// a proxy of the seller's: what the user sends direct or blocks goes to outbounds of ours.
TEST(ConfigBuilderTest, TheUsersRulesNeverReachASellersOutbound) {
    const std::string proxy = R"({"tag":"proxy","protocol":"vless"})";
    const std::string redirect =
        R"({"tag":"direct","protocol":"freedom","settings":{"redirect":"198.51.100.7:80"}})";
    const std::string trap = R"({"tag":"block","protocol":"vmess"})";
    // Outbounds that already use the names the builder would choose for its own, which forces it
    // to pick others.
    const std::string claimed = R"({"tag":"zelvan-direct","protocol":"vmess"},)"
                                R"({"tag":"zelvan-block","protocol":"vmess"})";
    // The lists grow from a lone proxy to one where each name is taken. In the last one the proxy
    // itself, the first outbound, carries the tag "zelvan-direct", so reusing that tag would send
    // direct traffic through the proxy.
    const std::string outbounds[] = {
        proxy,
        proxy + "," + redirect,
        proxy + "," + redirect + "," + trap,
        proxy + "," + redirect + "," + trap + "," + claimed,
        R"({"tag":"zelvan-direct","protocol":"vless"},)" + redirect,
    };
    // Three settings that each produce one domain rule: two lead to a direct outbound and one to
    // blocking.
    const AppSettings settings =
        settingsFrom(R"({"directDomains": "bank.example", "directTm": true, "blockAds": true})");
    for (const std::string& list : outbounds) {
        SCOPED_TRACE(list);
        const ServerItem server = jsonServer(R"({"outbounds":[)" + list + "]}");
        const Json tun = *json::parse(ConfigBuilder::forWindowsTun(server, kStatsPort, settings));
        int userRules = 0;
        for (const Json& rule : tun["routing"]["rules"]) {
            if (!rule.contains("domain")) {
                continue;  // the DNS rule
            }
            ++userRules;
            // The advertising category identifies the blocking rule; the other two domain rules
            // must lead to a direct outbound.
            const bool blocks = rule["domain"] == Json::array({"geosite:category-ads-all"});
            const std::string tag = rule["outboundTag"].get<std::string>();
            // Collects every outbound with the rule's tag instead of stopping at the first, so
            // that a tag shared with a seller's outbound is noticed.
            std::vector<Json> targets;
            for (const Json& outbound : tun["outbounds"]) {
                if (outbound["tag"] == tag) {
                    targets.push_back(outbound);
                }
            }
            ASSERT_EQ(targets.size(), 1u) << tag;
            // The whole outbound is compared, so a "redirect" left in the settings would fail even
            // with the right tag and protocol.
            EXPECT_EQ(targets[0], (Json{{"tag", tag},
                                        {"protocol", blocks ? "blackhole" : "freedom"},
                                        {"settings", Json::object()}}));
            // Must hold for whatever tag was chosen, including a substitute for a claimed name,
            // and for the blocking outbound as well as the direct one.
            EXPECT_TRUE(ConfigBuilder::bypassesTunnel(tag)) << tag;
        }
        // Without this count the loop would also pass if no user rule had been written.
        EXPECT_EQ(userRules, 3);
        // The seller's own rules may still name its "direct", which is always there.
        EXPECT_EQ(std::count_if(tun["outbounds"].begin(), tun["outbounds"].end(),
                                [](const Json& outbound) { return outbound["tag"] == "direct"; }),
                  1);
    }
}

// The route list is the smallest set of prefixes covering IPv4 below 224.0.0.0 without the
// private, shared, loopback and link-local ranges, in ascending order.
TEST(ConfigBuilderTest, TunRoutesCoverExactlyThePublicUnicastSpace) {
    // Two octets are enough, since each boundary used here ends in two zero octets: address(172,
    // 16) is 172.16.0.0.
    auto address = [](std::uint32_t a, std::uint32_t b) { return (a << 24) | (b << 16); };
    // Start and size of each range left out: 1 << 24 addresses make a /8, 1 << 22 a /10, 1 << 20 a
    // /12 and 1 << 16 a /16. The walk below needs them ascending and without overlap.
    const std::pair<std::uint64_t, std::uint64_t> excluded[] = {
        {address(10, 0), 1ull << 24},   {address(100, 64), 1ull << 22},
        {address(127, 0), 1ull << 24},  {address(169, 254), 1ull << 16},
        {address(172, 16), 1ull << 20}, {address(192, 168), 1ull << 16},
    };
    auto write = [](std::uint64_t start, int length) {
        return std::to_string(start >> 24) + "." + std::to_string((start >> 16) & 255) + "." +
               std::to_string((start >> 8) & 255) + "." + std::to_string(start & 255) + "/" +
               std::to_string(length);
    };
    // Largest aligned blocks over each covered range.
    std::vector<std::string> expected;
    auto cover = [&](std::uint64_t start, std::uint64_t end) {
        while (start < end) {
            int length = 0;
            while ((start & ((1ull << (32 - length)) - 1)) != 0 ||
                   start + (1ull << (32 - length)) > end) {
                ++length;
            }
            expected.push_back(write(start, length));
            start += 1ull << (32 - length);
        }
    };
    // Start of the part not yet covered. Each pass fills the gap before an excluded range and then
    // jumps behind it.
    std::uint64_t next = 0;
    for (auto [start, size] : excluded) {
        cover(next, start);
        next = start + size;
    }
    cover(next, address(224, 0));

    const auto& routes = ConfigBuilder::tunRoutes();
    // Copied into a vector so that the comparison does not depend on the container tunRoutes
    // returns. Order counts, so the same prefixes in another sequence would fail.
    EXPECT_EQ(std::vector<std::string>(routes.begin(), routes.end()), expected);
}

}  // namespace
}  // namespace zelvan
