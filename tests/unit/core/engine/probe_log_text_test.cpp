#include "core/engine/probe_log_text.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(ProbeLogText, MaskedShowsTheFirstOutboundWithoutSecretsAndTheDns) {
    struct Case {
        const char* config;
        const char* masked;
    };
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
    EXPECT_EQ(describeProbeConfig(R"({"outbounds":[{"protocol":"vmess","tag":"proxy"}]})"),
              "outbound=vmess tag=proxy net=tcp sec=none");
    EXPECT_EQ(describeProbeConfig("{oops"), "не разобрал конфиг: invalid JSON");
    EXPECT_EQ(describeProbeConfig("{}"), "не разобрал конфиг: no outbounds");
}

}  // namespace
}  // namespace zelvan
