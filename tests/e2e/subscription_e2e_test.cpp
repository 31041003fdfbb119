// End-to-end: a subscription served on loopback whose links point at real v2ray servers is added
// through the controller, measured through real probe cores, and the results survive a restart.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include "core/lang.h"
#include "e2e/v2ray_peer.h"
#include "services/controller/app_controller.h"
#include "services/engine/desktop_engine.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/within.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using testing::runTask;
using testing::within;

// The client id the vless peer accepts. The Good and Dead links both carry it, so they differ in
// their port and not in their credentials.
constexpr const char* kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

// The handler of web reads body through this, so body is declared first: members are destroyed in
// reverse order, and the server goes before the text it serves.
class SubscriptionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Lang::setCurrent("en");
        ASSERT_TRUE(QFile::link(ZELVAN_V2RAY_ADAPTER_PATH, coreDir.filePath("xray")));
        // Probes fetch the local check URL, never a public one.
        SecureStore(data.path().toStdString())
            .writeNow("settings", R"({"pingUrl":")" + web.url("/generate_204") + R"("})");
    }
    void TearDown() override { Lang::setCurrent("system"); }

    // Builds and initialises a controller over the fixture's data folder. A second call, made once
    // the first controller is gone, plays the restart because both use the same store. NoProxy
    // keeps the download from loopback clear of any proxy set on the machine.
    std::unique_ptr<AppController> controller() {
        DesktopEngine::Options engine;
        engine.coreDir = coreDir.path();
        engine.primaryCheckUrl = web.url("/generate_204");
        engine.fallbackCheckUrl = web.url("/generate_204");
        engine.probeLimit = std::chrono::milliseconds(4000);
        AppController::Options options;
        options.dataFolder = data.path().toStdString();
        options.engineFactory = DesktopEngine::factory(engine);
        options.backgroundRefresh = false;
        options.subscriptionOptions.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        auto made = std::make_unique<AppController>(std::move(options));
        runTask(made->init());
        return made;
    }

    QTemporaryDir coreDir;
    QTemporaryDir data;
    std::string body;
    // Runs for each request, so a test can fill body after the server is up. Any path other than
    // /sub gets status 204, including the check URL /generate_204 that the probes fetch.
    testing::LocalHttpServer web{[this](const testing::HttpRequest& request) {
        if (request.target == "/sub") {
            return testing::HttpResponse::ok(body);
        }
        testing::HttpResponse answer;
        answer.status = 204;
        return answer;
    }};
};

TEST_F(SubscriptionEndToEnd, AddMeasureAndRestart) {
    testing::V2rayPeer vless(
        Json{{"protocol", "vless"},
             {"settings", {{"clients", {{{"id", kUuid}}}}, {"decryption", "none"}}}});
    testing::V2rayPeer shadowsocks(
        Json{{"protocol", "shadowsocks"},
             {"settings", {{"method", "aes-256-gcm"}, {"password", "pw"}}}});
    const int deadPort = static_cast<int>(testing::LocalHttpServer::closedPort());
    // One server per line, in the order the checks below index them: 0 is Good, 1 is Also good, 2
    // is Dead. The ss link carries base64 of method:password, which must match the shadowsocks
    // peer's settings.
    body = "vless://" + std::string(kUuid) + "@127.0.0.1:" + std::to_string(vless.port()) +
           "?type=tcp&security=none#Good\n" + "ss://" + base64::encode("aes-256-gcm:pw") +
           "@127.0.0.1:" + std::to_string(shadowsocks.port()) + "#Also%20good\n" + "vless://" +
           std::string(kUuid) + "@127.0.0.1:" + std::to_string(deadPort) +
           "?type=tcp&security=none#Dead\n";

    std::unique_ptr<AppController> app = controller();
    ASSERT_TRUE(runTask(app->updates().addFromText(web.url("/sub"))).ok);
    ASSERT_EQ(app->list().all().size(), 1u);
    // Adding measures the new servers by itself; a second run would leave the first one's probes
    // running past the end of the test.
    ASSERT_TRUE(app->latency().pinging());
    // Three probes limited to 4000 ms each come to 12 s even one after another, so 20 s leaves
    // room.
    ASSERT_TRUE(within(20000, [&] { return !app->latency().pinging(); }));

    const auto pings = [](const AppController& c) {
        std::vector<std::optional<std::int64_t>> values;
        for (const ServerItem& server : c.list().all().front().servers) {
            values.push_back(server.ping.stored());
        }
        return values;
    };
    const std::vector<std::optional<std::int64_t>> measured = pings(*app);
    ASSERT_EQ(measured.size(), 3u);
    // A missing result becomes -9 and fails here just as a stored -1 does, while 0 passes.
    EXPECT_GE(measured[0].value_or(-9), 0);
    EXPECT_GE(measured[1].value_or(-9), 0);
    // A server without a result holds no value, which does not equal -1, so this also fails if the
    // dead server was never measured.
    EXPECT_EQ(measured[2], -1);

    // The first controller ends before the second opens the same folder. The values in measured
    // are copies and outlive it.
    app->dispose();
    app.reset();
    EXPECT_EQ(pings(*controller()), measured);  // stored with the subscription
}

}  // namespace
}  // namespace zelvan
