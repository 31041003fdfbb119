// End-to-end: real v2ray servers on 127.0.0.1 and v2ray as the probe core (through the test
// adapter that speaks the core's command line). Links are read by our own converter; the check
// URL is a local server, so nothing leaves the machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "e2e/v2ray_peer.h"
#include "services/engine/desktop_engine.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using testing::runTask;
using testing::TestCa;
using testing::V2rayPeer;

// Measures latency through real proxies. For each row of the table a V2Ray server is started with
// that row's inbound, a link to its port is built, and the engine pings it with a probe core
// launched from a temporary folder. The core's request travels through the server to a local check
// server, so a result of 0 or more means the whole path worked, and -1 means it did not. Some rows
// also have a link with a wrong credential, which must give -1 on the same running server.
constexpr const char* kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
// Well formed but known to no inbound, so a failure with it is the server's refusal and not an
// unreadable link.
constexpr const char* kOtherUuid = "0f4ac0de-54e4-4a5c-9b7e-2c7f4d1e9a10";

std::string vmessLink(int port, const std::string& id, bool tls) {
    const Json payload = {{"v", "2"},
                          {"ps", "vmess"},
                          {"add", "127.0.0.1"},
                          {"port", std::to_string(port)},
                          {"id", id},
                          {"aid", "0"},
                          {"scy", "auto"},
                          {"net", "tcp"},
                          {"type", "none"},
                          {"host", ""},
                          {"path", ""},
                          {"tls", tls ? "tls" : ""},
                          {"sni", tls ? "localhost" : ""}};
    return "vmess://" + base64::encode(json::compact(payload));
}

// The links are functions because the port is known only once the server is running.
struct Case {
    std::string name;
    std::function<Json(const TestCa&)> inbound;
    std::function<std::string(int port)> goodLink;
    std::function<std::string(int port)> wrongLink;  // empty: no wrong-credential case
};

// Test names show the case's name rather than its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

Json clients(Json list) {
    return {{"clients", std::move(list)}};
}

// The table is needed when the tests are registered, before the suite's CA exists, so each inbound
// receives the CA as a parameter later. Being static, it outlives the registration.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"vless",
         [](const TestCa&) {
             // V2Ray demands an explicit "decryption" for a VLESS inbound; the protocol itself
             // does not encrypt.
             return Json{{"protocol", "vless"},
                         {"settings", {{"clients", {{{"id", kUuid}}}}, {"decryption", "none"}}}};
         },
         [](int p) {
             return "vless://" + std::string(kUuid) + "@127.0.0.1:" + std::to_string(p) +
                    "?type=tcp&security=none#vless";
         },
         [](int p) {
             return "vless://" + std::string(kOtherUuid) + "@127.0.0.1:" + std::to_string(p) +
                    "?type=tcp&security=none#wrong";
         }},
        {"vless over WebSocket",
         [](const TestCa&) {
             return Json{
                 {"protocol", "vless"},
                 {"settings", {{"clients", {{{"id", kUuid}}}}, {"decryption", "none"}}},
                 {"streamSettings", {{"network", "ws"}, {"wsSettings", {{"path", "/ws"}}}}}};
         },
         [](int p) {
             // %2Fws has to be decoded to /ws, the path the inbound listens on; left encoded, it
             // would not match.
             return "vless://" + std::string(kUuid) + "@127.0.0.1:" + std::to_string(p) +
                    "?type=ws&path=%2Fws&security=none#ws";
         },
         nullptr},
        {"vmess",
         [](const TestCa&) {
             // alterId 0 corresponds to "aid" "0" in the link; the two sides have to agree.
             return Json{{"protocol", "vmess"},
                         {"settings", clients({{{"id", kUuid}, {"alterId", 0}}})}};
         },
         [](int p) { return vmessLink(p, kUuid, false); }, nullptr},
        {"vmess over TLS",
         [](const TestCa& ca) {
             return Json{{"protocol", "vmess"},
                         {"settings", clients({{{"id", kUuid}, {"alterId", 0}}})},
                         {"streamSettings", V2rayPeer::tlsStream(ca)}};
         },
         [](int p) { return vmessLink(p, kUuid, true); }, nullptr},
        {"trojan over TLS",
         [](const TestCa& ca) {
             return Json{{"protocol", "trojan"},
                         {"settings", clients({{{"password", "trojan-secret"}}})},
                         {"streamSettings", V2rayPeer::tlsStream(ca)}};
         },
         [](int p) {
             return "trojan://trojan-secret@127.0.0.1:" + std::to_string(p) +
                    "?security=tls&sni=localhost#trojan";
         },
         [](int p) {
             return "trojan://wrong-secret@127.0.0.1:" + std::to_string(p) +
                    "?security=tls&sni=localhost#wrong";
         }},
        {"shadowsocks",
         [](const TestCa&) {
             return Json{{"protocol", "shadowsocks"},
                         {"settings", {{"method", "aes-256-gcm"}, {"password", "ss-secret"}}}};
         },
         [](int p) {
             // The part before @ is method and password joined by a colon, in Base64, and has to
             // equal the inbound's settings.
             return "ss://" + base64::encode("aes-256-gcm:ss-secret") +
                    "@127.0.0.1:" + std::to_string(p) + "#ss";
         },
         [](int p) {
             // The method is still right and only the password differs, so the credential alone
             // causes the failure.
             return "ss://" + base64::encode("aes-256-gcm:not-it") +
                    "@127.0.0.1:" + std::to_string(p) + "#wrong";
         }},
    };
    return all;
}

class ProbeEndToEnd : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // One CA serves all cases. It is made here so that its path is in the environment before
        // the first core starts, as a process receives its environment at launch.
        ca = new TestCa();
        // The probe cores trust the test CA.
        qputenv("SSL_CERT_FILE", ca->caFile().toLocal8Bit());
    }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }

    void SetUp() override {
        QDir(coreDir.path()).mkpath(".");
        // The engine finds its core in this folder under the name "xray". The test stops if the
        // link cannot be made: without a core every ping would fail, and the wrong credentials
        // would seem to be refused.
        ASSERT_TRUE(QFile::link(ZELVAN_V2RAY_ADAPTER_PATH, coreDir.filePath("xray")));
        settings.pingUrl = checkServer.url("/generate_204");
        DesktopEngine::Options options;
        options.coreDir = coreDir.path();
        options.primaryCheckUrl = checkServer.url("/generate_204");
        // Both check addresses lead to the same local server, so the fallback does not go out to
        // the network either.
        options.fallbackCheckUrl = checkServer.url("/fallback_204");
        // Bounds a ping that gets no answer; a good link has to finish well within it, under 2000
        // ms.
        options.probeLimit = std::chrono::milliseconds(5000);
        // The engine asks for the settings through this callback, which reads the fixture's member
        // at the time of the call.
        engine = std::make_unique<DesktopEngine>([](const CoreStatus&) {},
                                                 [this] { return settings; }, options);
    }

    std::int64_t ping(const std::string& link) {
        return runTask(engine->ping(ServerItem("e2e", link)));
    }

    static TestCa* ca;
    QTemporaryDir coreDir;
    // Gives 204 for whatever path is asked, so the outcome depends on the proxy and not on the
    // address checked.
    testing::LocalHttpServer checkServer{[](const testing::HttpRequest&) {
        testing::HttpResponse answer;
        answer.status = 204;
        return answer;
    }};
    AppSettings settings;
    // Declared last and so destroyed first, while the settings, the check server and the core
    // folder it works with still exist.
    std::unique_ptr<DesktopEngine> engine;
};

TestCa* ProbeEndToEnd::ca = nullptr;

TEST_P(ProbeEndToEnd, MeasuresRealServersAndFailsOnWrongCredentials) {
    const Case& c = GetParam();
    // Stays alive for both pings, so the second cannot fail just because the server is gone.
    V2rayPeer server(c.inbound(*ca));
    const std::int64_t latency = ping(c.goodLink(server.port()));
    EXPECT_GE(latency, 0) << engine->logs();
    EXPECT_LT(latency, 2000) << engine->logs();
    EXPECT_GE(checkServer.requests().size(), 2u);  // warm-up and timed request arrived
    // A std::function made from nullptr is empty and tests as false, so rows without a wrong link
    // end here.
    if (c.wrongLink) {
        EXPECT_EQ(ping(c.wrongLink(server.port())), -1) << engine->logs();
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so "vless over WebSocket"
// becomes vless_over_WebSocket. Names must also be unique, so two rows may not differ in
// punctuation alone.
INSTANTIATE_TEST_SUITE_P(V2ray, ProbeEndToEnd, ::testing::ValuesIn(cases()), [](const auto& param) {
    std::string name;
    for (char ch : param.param.name) {
        // The cast is needed because isalnum is undefined for the negative values that a plain
        // char can have.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

}  // namespace
}  // namespace zelvan
