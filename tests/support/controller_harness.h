#pragma once
// A controller over a temporary store, with a fake engine, a fake provider platform, a fake
// notification service and a local HTTP server that serves subscriptions by path. Time limits
// are short.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "support/fake_engine.h"
#include "support/fake_notification_service.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/message_log.h"
#include "support/run_task.h"

namespace zelvan::testing {

using namespace std::chrono_literals;

class ControllerHarness : public ::testing::Test {
protected:
    void SetUp() override {
        Lang::setCurrent("en");
        server.setHandler([this](const HttpRequest& request) {
            auto found = routes.find(request.target);
            if (found != routes.end()) {
                return found->second;
            }
            HttpResponse missing;
            missing.status = 404;
            return missing;
        });
    }

    void TearDown() override {
        finish();
        Lang::setCurrent("system");
    }

    // A share link named `name`; equal names give equal links.
    static std::string link(const std::string& name) {
        return "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@" + name + ".example:443#" + name;
    }
    // A subscription body of one link per name.
    static std::string body(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) {
            text += link(name) + "\n";
        }
        return text;
    }
    // Serves a subscription of `names` at `path`, with optional extra headers.
    void serve(const std::string& path, const std::vector<std::string>& names,
               HeaderPairs headers = {}) {
        routes[path] = HttpResponse::ok(body(names), std::move(headers));
    }
    void serveStatus(const std::string& path, int status) {
        HttpResponse response;
        response.status = status;
        routes[path] = response;
    }
    int requestsFor(const std::string& path) const {
        int count = 0;
        for (const HttpRequest& request : server.requests()) {
            count += request.target == path;
        }
        return count;
    }

    static Subscription subscription(const std::string& id, const std::string& url,
                                     const std::vector<std::string>& names) {
        Subscription sub;
        sub.id = id;
        sub.url = url;
        sub.name = "Sub " + id;
        for (const std::string& name : names) {
            sub.servers.push_back(ServerItem(name, link(name)));
        }
        return sub;
    }
    // Writes values into the store as an earlier run would have left them.
    void stored(const std::string& key, const std::string& value) {
        SecureStore(folder).writeNow(key, value);
    }
    void storedSubs(const std::vector<Subscription>& subs) {
        stored("subscriptions", Subscription::encodeList(subs));
    }
    std::optional<std::string> storedValue(const std::string& key) const {
        return SecureStore(folder).readNow(key);
    }
    std::vector<Subscription> storedSubs() const {
        return Subscription::decodeList(storedValue("subscriptions"));
    }

    // A new controller over the same store; the previous one ends first.
    AppController& start() {
        finish();
        AppController::Options options;
        options.dataFolder = folder;
        options.deviceOs = "linux";
        options.deviceFacts = [] { return DeviceFacts{"Debian", "12", "6.1.0", "box"}; };
        options.engineFactory = [this](VpnEngine::StatusCallback report,
                                       VpnEngine::SettingsSource settings) {
            auto made = std::make_unique<FakeEngine>(std::move(report), std::move(settings));
            engine = made.get();
            engine->defaultPing = defaultPing;
            engine->pingPlans = pingPlans;
            return made;
        };
        if (realPlatform) {
            options.platformFactory = realPlatform;
        } else if (withPlatform) {
            options.platformFactory = [this](SecureStore&, const DeviceInfo&, CryptoService&) {
                return std::make_unique<FakePlatform>(platform);
            };
        }
        options.subscriptionOptions.timeout = 3s;
        options.subscriptionOptions.proxy =
            subscriptionProxy.value_or(QNetworkProxy(QNetworkProxy::NoProxy));
        options.clipboardText = clipboard;
        options.backgroundRefresh = backgroundRefresh;
        options.refreshInterval = refreshInterval;
        options.probeLimit = probeLimit;
        options.pushPolling = pushPolling;
        // Rounds follow each other at once: the poller's own test covers their spacing.
        options.pushTiming = {pushPollInterval, pushRetryStep, pushRetryStep * 3, 0ms};
        options.notificationServiceFactory = [this] {
            auto made = std::make_unique<FakeNotificationService>();
            notifier = made.get();
            return made;
        };
        controller = std::make_unique<AppController>(std::move(options));
        shown.watch(*controller);
        runTask(controller->init());
        return *controller;
    }

    // Runs the event loop until `done` holds; false when `limit` passed first.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
        return QTest::qWaitFor(done, static_cast<int>(limit.count()));
    }

    // Lets background work of the controller end, then drops it.
    void finish() {
        if (!controller) {
            return;
        }
        EXPECT_TRUE(waitFor([this] {
            return !controller->latency().pinging() &&
                   controller->updates().refreshingIds().empty();
        })) << "background work did not end";
        controller.reset();
        engine = nullptr;
        notifier = nullptr;
        // Probes released by the engine's end finish on the event loop.
        QCoreApplication::processEvents();
    }

    QTemporaryDir temp;
    std::filesystem::path folder = temp.path().toStdString();
    LocalHttpServer server;
    std::map<std::string, HttpResponse> routes;  // by request target; others get 404
    PlatformScript platform;
    bool withPlatform = true;
    // Downloads through this proxy (the local server, say, so that any host name reaches it
    // without a name lookup); none by default.
    std::optional<QNetworkProxy> subscriptionProxy;
    // The real platform client (over a test server) instead of the scripted one.
    PlatformFactory realPlatform;
    std::function<std::string()> clipboard;
    bool backgroundRefresh = false;
    std::chrono::milliseconds refreshInterval = AppController::kRefreshInterval;
    std::chrono::milliseconds probeLimit = 300ms;
    PingPlan defaultPing{50};
    std::map<std::string, PingPlan> pingPlans;
    bool pushPolling = false;
    std::chrono::milliseconds pushPollInterval = PushPoller::Timing{}.pollInterval;
    std::chrono::milliseconds pushRetryStep = 20ms;
    FakeEngine* engine = nullptr;
    FakeNotificationService* notifier = nullptr;  // the controller's notification service
    // Declared before the controller, so it outlives it.
    testing::MessageLog shown;
    std::unique_ptr<AppController> controller;
};

}  // namespace zelvan::testing
