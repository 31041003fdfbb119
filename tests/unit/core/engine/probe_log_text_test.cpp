/*
 * Checks the text written to the log about a probe: the configuration with its secrets masked, a
 * one-line description of it, and the core's own output. There are two ways of masking:
 * maskedProbeConfig() goes by the JSON keys, while for free text secretValues() first collects the
 * values from the configuration and maskSecretValues() then replaces them in each line.
 */
#include "core/engine/probe_log_text.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(ProbeLogText, MaskedShowsTheFirstOutboundWithoutSecretsAndTheDns) {
    struct Case {
        const char* config;
        const char* masked;
    };
    // Only the first outbound is kept, under the key "outbound", and a missing dns becomes null. A
    // secret key's value is replaced whole, even when it is an object such as {"deep":1}, while
    // names such as the account's user stay readable. Input without a first outbound gives an
    // empty text.
    const Case cases[] = {
        {R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"h","port":443,)"
         R"("users":[{"id":"u","flow":"xtls-rprx-vision"}]}]},"streamSettings":)"
         R"({"realitySettings":{"publicKey":"pk","shortId":"s","serverName":"x"}}},)"
         R"({"protocol":"freedom","tag":"direct"}],"dns":{"servers":["1.1.1.1"]}})",
         R"({"outbound":{"protocol":"vless","settings":{"vnext":[{"address":"h","port":443,)"
         R"("users":[{"id":"***","flow":"xtls-rprx-vision"}]}]},"streamSettings":)"
         R"({"realitySettings":{"publicKey":"***","shortId":"***","serverName":"x"}}},)"
         R"("dns":{"servers":["1.1.1.1"]}})"},
        // A SOCKS account's password is a secret as well.
        {R"({"outbounds":[{"protocol":"socks","settings":{"servers":[{"users":)"
         R"([{"user":"me","pass":"p"}]}]}}]})",
         R"({"outbound":{"protocol":"socks","settings":{"servers":[{"users":)"
         R"([{"user":"me","pass":"***"}]}]}},"dns":null})"},
        {R"({"outbounds":[{"settings":{"password":{"deep":1},"auth":"a","secretKey":"k",)"
         R"("privateKey":"k","preSharedKey":"k"}}]})",
         R"({"outbound":{"settings":{"password":"***","auth":"***","secretKey":"***",)"
         R"("privateKey":"***","preSharedKey":"***"}},"dns":null})"},
        // mKCP's seed, in its old key or as its mask's value.
        {R"({"outbounds":[{"streamSettings":{"kcpSettings":{"seed":"s"},"finalmask":{"udp":)"
         R"([{"type":"mkcp-legacy","settings":{"value":"s"}}]}}}]})",
         R"({"outbound":{"streamSettings":{"kcpSettings":{"seed":"***"},"finalmask":{"udp":)"
         R"([{"type":"mkcp-legacy","settings":{"value":"***"}}]}}},"dns":null})"},
        {"not json", ""},
        {R"({"outbounds":[]})", ""},
        {"[]", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskedProbeConfig(c.config), c.masked) << c.config;
    }
}

TEST(ProbeLogText, DescribeNamesProtocolTagNetworkAndSecurity) {
    EXPECT_EQ(describeProbeConfig(R"({"outbounds":[{"protocol":"trojan","tag":"proxy",)"
                                  R"("streamSettings":{"network":"ws","security":"tls"}}]})"),
              "outbound=trojan tag=proxy net=ws sec=tls");
    // Without streamSettings the line still has all four fields, filled with the defaults tcp and
    // none.
    EXPECT_EQ(describeProbeConfig(R"({"outbounds":[{"protocol":"vmess","tag":"proxy"}]})"),
              "outbound=vmess tag=proxy net=tcp sec=none");
    EXPECT_EQ(describeProbeConfig("{oops"), "не разобрал конфиг: invalid JSON");
    // Valid JSON without outbounds is reported with its own reason after the same prefix, so the
    // log tells the two failures apart.
    EXPECT_EQ(describeProbeConfig("{}"), "не разобрал конфиг: no outbounds");
}

// The core quotes values it rejects: its lines lose every credential of the configuration,
// wherever it sits, and keep everything else.
TEST(ProbeLogText, CoreLinesLoseTheConfigurationsSecrets) {
    // The secrets are spread over three outbounds, so collecting from the first one alone would
    // not pass.
    const std::string config =
        R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"users":[)"
        R"({"id":"0b4c6a1e-bad"}]}]},"streamSettings":{"network":"ws",)"
        R"("wsSettings":{"path":"/tok3n-abc"},"realitySettings":{"shortId":"ab",)"
        R"("publicKey":"PUBKEY123"}}},{"protocol":"socks","settings":{"servers":[{"users":[)"
        R"({"user":"u","pass":"0b4c6a1e-bad-longer"}]}]}},{"protocol":"vless",)"
        R"("streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"grpc-t0ken"}}}]})";
    const std::vector<std::string> secrets = secretValues(config);
    // One secret is the beginning of another: if 0b4c6a1e-bad were replaced first, the longer
    // password would end up as "***-longer". The short id "ab" is left alone; replacing two
    // letters wherever they occur would spoil ordinary words. In the path line both occurrences
    // go, but the query after the first stays.
    const std::pair<std::string, std::string> cases[] = {
        {"invalid UUID: 0b4c6a1e-bad", "invalid UUID: ***"},
        {"ws path /tok3n-abc?ed=2048 and /tok3n-abc", "ws path ***?ed=2048 and ***"},
        {"password 0b4c6a1e-bad-longer", "password ***"},  // the longer secret whole
        {"key PUBKEY123, short id ab", "key ***, short id ab"},
        {"grpc service grpc-t0ken", "grpc service ***"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto& [line, masked] : cases) {
        EXPECT_EQ(maskSecretValues(line, secrets), masked);
    }
    // A configuration that does not parse yields no values, so there is nothing to replace.
    EXPECT_TRUE(secretValues("not json").empty());
}

}  // namespace
}  // namespace zelvan
