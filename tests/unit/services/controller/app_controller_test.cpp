/*
 * Runs a whole AppController over a temporary store and a fake engine, from start-up through
 * settings, selection and connection to disposal. Tests that need earlier state write it to the
 * store first; start() then builds the controller, attaches the message log and runs init() to its
 * end. Results are checked in the controller, in the engine's records and in the store, which is
 * opened afresh for each read. Calling start() again over the same folder stands for a restart and
 * replaces the controller and engine, so references from the previous call must not be used after
 * it.
 */
#include "services/controller/app_controller.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "async/latch.h"
#include "core/errors.h"
#include "core/lang.h"
#include "support/fake_engine.h"
#include "support/message_log.h"
#include "support/run_task.h"
#include "text/json_util.h"

namespace zelvan {
namespace {

using testing::FakeEngine;
using testing::runTask;

// Encodes a list as the store holds it. {{"a", 3}} gives a subscription "Sub a" with servers a0,
// one without a name, and a2; the nameless one at index 1 serves the tests where the
// subscription's name has to stand in.
std::string subscriptionsText(const std::vector<std::pair<std::string, int>>& subs,
                              std::optional<DateTime> expiresAt = std::nullopt) {
    std::vector<Subscription> list;
    for (const auto& [id, servers] : subs) {
        Subscription sub;
        sub.id = id;
        sub.url = "https://" + id + ".example/sub";
        sub.name = "Sub " + id;
        sub.expiresAt = expiresAt;
        for (int i = 0; i < servers; ++i) {
            sub.servers.push_back(
                ServerItem{i == 1 ? "" : id + std::to_string(i), "vless://u@h:1"});
        }
        list.push_back(std::move(sub));
    }
    return Subscription::encodeList(list);
}

class ControllerTest : public ::testing::Test {
protected:
    // The language is set through a static call and outlasts a controller. Expected texts here are
    // English unless a test loads or sets another language, so it is set before each test and
    // given back to the system afterwards.
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }

    // Writes values into the store as an earlier run would have left them.
    void stored(const std::string& key, const std::string& value) {
        SecureStore(folder).writeNow(key, value);
    }
    // Opens the store again instead of asking the controller, so a test sees what was really
    // written.
    std::optional<std::string> storedValue(const std::string& key) {
        return SecureStore(folder).readNow(key);
    }

    // What shapes the start, such as deviceFails, onConnect and the stored values, has to be set
    // before this call. An exception from init() passes through to the test.
    AppController& start() {
        AppController::Options options;
        options.dataFolder = folder;
        options.deviceOs = "linux";
        options.backgroundRefresh = false;  // the stored URLs lead nowhere
        options.deviceFacts = [this] {
            if (deviceFails) {
                throw std::runtime_error("no registry");
            }
            return DeviceFacts{"Debian", "12", "6.1.0", "box"};
        };
        options.engineFactory = [this](VpnEngine::StatusCallback report,
                                       VpnEngine::SettingsSource settings) {
            auto made = std::make_unique<FakeEngine>(std::move(report), std::move(settings));
            // A bare pointer for the tests; the engine itself is handed over in the returned
            // unique_ptr, so this one is good until the controller is replaced.
            engine = made.get();
            if (onConnect) {
                // Copied at this point. Later changes have to go to engine->onConnect, as setting
                // the fixture's member no longer reaches this engine.
                engine->onConnect = onConnect;
            }
            return made;
        };
        controller = std::make_unique<AppController>(std::move(options));
        // Attached before init(), so messages shown during start-up are caught too.
        shown.watch(*controller);
        runTask(controller->init());
        return *controller;
    }

    // Has to stay first: folder is initialised from it, and being destroyed last it keeps the
    // directory until the controller is gone.
    QTemporaryDir temp;
    std::filesystem::path folder = temp.path().toStdString();
    bool deviceFails = false;
    std::function<QCoro::Task<bool>(FakeEngine&, ServerItem)> onConnect;
    FakeEngine* engine = nullptr;
    // Declared before the controller, so it outlives it.
    testing::MessageLog shown;
    std::unique_ptr<AppController> controller;
};

TEST_F(ControllerTest, RestoresTheStoredSelection) {
    struct Case {
        std::string selected;
        std::string expectedSub;
        int expectedServer;
    };
    // A missing or unreadable index counts as 0, so "b|x" gives b, 0, and "a|b|c" gives a, 0. An
    // index outside the list goes to the nearest end: of three servers, 7 becomes 2 and -1 becomes
    // 0. An unknown id falls back to the first subscription, yet the index still applies, so
    // "zzz|1" gives a, 1.
    const Case cases[] = {
        {"b|2", "b", 2}, {"b", "b", 0},    {"b|x", "b", 0},   {"a|b|c", "a", 0},
        {"b|7", "b", 2}, {"b|-1", "b", 0}, {"zzz|1", "a", 1},
    };
    for (const Case& c : cases) {
        stored("subscriptions", subscriptionsText({{"a", 2}, {"b", 3}}));
        stored("selected", c.selected);
        AppController& app = start();
        ASSERT_NE(app.list().selected(), nullptr);
        EXPECT_EQ(app.list().selected()->id, c.expectedSub) << c.selected;
        // Compares addresses: the current server has to be the element in the list itself and not
        // a copy of it.
        EXPECT_EQ(app.list().currentServer(), &app.list().selected()->servers[c.expectedServer])
            << c.selected;
    }
}

TEST_F(ControllerTest, LoadsViewStateAndDeviceDescription) {
    stored("subscriptions", subscriptionsText({{"a", 1}}));
    stored("collapsed", "a,,b,");
    stored("settings", R"({"language":"ru","theme":"light"})");
    stored("hwid", "0f3c9a");
    AppController& app = start();
    EXPECT_TRUE(app.ready());
    EXPECT_EQ(app.hwid(), "0f3c9a");
    EXPECT_TRUE(app.view().onboarded());  // a stored subscription counts as having passed first run
    EXPECT_EQ(app.view().collapsedIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(app.settings().theme, "light");
    EXPECT_EQ(Lang::current(), "ru");
    // os comes from the options, the rest from the device facts: 12 and 6.1.0 join into "12
    // (6.1.0)", Debian and box into "Debian - box".
    EXPECT_EQ(app.deviceInfo(), (DeviceInfo{{"os", "linux"},
                                            {"os_version", "12 (6.1.0)"},
                                            {"model", "Debian - box"},
                                            {"os_name", "Debian"}}));
    EXPECT_EQ(engine->inits, 1);
}

TEST_F(ControllerTest, StartsEmptyAndToleratesAMissingDeviceDescription) {
    deviceFails = true;
    AppController& app = start();
    EXPECT_TRUE(app.ready());
    EXPECT_FALSE(app.view().onboarded());
    EXPECT_EQ(app.list().selected(), nullptr);
    EXPECT_EQ(app.list().currentServer(), nullptr);
    // The exception from deviceFacts is absorbed by start-up. Only os remains, because it comes
    // from the options and not from the failed call.
    EXPECT_EQ(app.deviceInfo(), (DeviceInfo{{"os", "linux"}}));
}

TEST_F(ControllerTest, UnreadableStoredTextIsKeptBeforeItCanBeOverwritten) {
    // Valid JSON that still cannot be read as a subscription list, next to settings that are not
    // JSON at all: both kinds of damage have to lead to a backup.
    const std::string damagedSubs = R"([{"id":"a","url":"","upload":1.5}])";
    const std::string damagedSettings = "{not json";
    stored("subscriptions", damagedSubs);
    stored("settings", damagedSettings);
    AppController& app = start();
    EXPECT_TRUE(app.list().all().empty());
    EXPECT_EQ(app.settings(), AppSettings());

    // The next saves replace the damaged texts; the backups still hold them.
    AppSettings changed = app.settings();
    changed.mtu = 1400;
    ASSERT_EQ(runTask(app.updateSettings(changed)), std::nullopt);
    ASSERT_TRUE(runTask(app.updates().addFromText("trojan://pw@a.example:443#A")).ok);
    EXPECT_NE(storedValue("subscriptions"), damagedSubs);
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".unreadable-") != std::string::npos) {
            // The backups lie beside the normal entries, and the file name works as the key for
            // reading one back.
            backups.push_back(storedValue(name).value());
        }
    }
    // The directory gives its entries in no fixed order. Sorted, the text beginning with "[" comes
    // before the one beginning with "{".
    std::sort(backups.begin(), backups.end());
    EXPECT_EQ(backups, (std::vector<std::string>{damagedSubs, damagedSettings}));

    // A second start with the same damaged text writes no second copy.
    stored("subscriptions", damagedSubs);
    start();
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string().find(".unreadable-") != std::string::npos;
    }
    // One copy for each damaged text from the first start; the same subscriptions text is
    // recognised as already kept.
    EXPECT_EQ(count, 2);
}

TEST_F(ControllerTest, StartUpUsesTheDeviceIdentityAndStopsOnAnUnusableKey) {
    start();
    const std::optional<std::string> hwid = storedValue("hwid");
    ASSERT_TRUE(hwid);
    EXPECT_FALSE(controller->publicKey().empty());
    EXPECT_EQ(controller->hwid(), *hwid);
    start();
    // The first start made the id and stored it; the second has to take it over unchanged.
    EXPECT_EQ(storedValue("hwid"), hwid);

    // A damaged key is the user's to restore: start-up says so and replaces nothing.
    stored("device_sk", "AAAA");
    try {
        start();
        // Reached only when start() returns normally, which would mean the damaged key was
        // accepted.
        ADD_FAILURE() << "started with an unusable device key";
    } catch (const MessageError& e) {
        // The message has to name the store entry, so that the user can tell which one to restore.
        EXPECT_NE(std::string(e.what()).find("device_sk"), std::string::npos) << e.what();
    }
    EXPECT_EQ(storedValue("device_sk"), "AAAA");
    EXPECT_EQ(storedValue("hwid"), hwid);
}

TEST_F(ControllerTest, ConnectUsesTheServerNameOrTheSubscriptionName) {
    stored("subscriptions", subscriptionsText({{"a", 2}}));
    stored("selected", "a|1");  // the second server has no name
    AppController& app = start();
    EXPECT_EQ(runTask(app.tunnel().connectTunnel()), Outcome::done());
    // The engine gets the name already filled in, and the tunnel state shows the same one.
    EXPECT_EQ(engine->connected, std::vector<std::string>{"Sub a"});
    EXPECT_EQ(tunnelServer(app.tunnel().state()), "Sub a");
    EXPECT_EQ(shown.take(), std::nullopt);
}

TEST_F(ControllerTest, ExpiredSubscriptionWarnsAndStillConnects) {
    // The moment lies in 2001, so the subscription has expired whenever the test runs.
    stored("subscriptions", subscriptionsText({{"a", 1}}, DateTime::fromEpochSeconds(1000000000)));
    AppController& app = start();
    // The warning travels inside a successful outcome; expiry is reported and does not stop the
    // connection.
    EXPECT_EQ(runTask(app.tunnel().connectTunnel()),
              Outcome::doneWithWarning("Your subscription has expired — please renew it"));
    EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(app.tunnel().state()));
}

TEST_F(ControllerTest, SelectingWritesTheSelectionAlone) {
    // Stored as an earlier version might have written it: rewriting the list would show.
    const std::string spaced =
        json::pretty(json::parse(subscriptionsText({{"a", 2}, {"b", 2}})).value_or(Json::array()));
    stored("subscriptions", spaced);
    AppController& app = start();
    runTask(app.select("b", 1));
    EXPECT_EQ(storedValue("selected"), "b|1");
    EXPECT_EQ(storedValue("subscriptions"), spaced);
}

TEST_F(ControllerTest, SelectReconnectsOnlyAnEstablishedConnection) {
    stored("subscriptions", subscriptionsText({{"a", 2}, {"b", 2}}));
    AppController& app = start();

    runTask(app.tunnel().connectTunnel());
    runTask(app.select("a", 0));  // the same server: reconnects all the same
    EXPECT_EQ(engine->disconnects, 1);
    runTask(app.select("b", 1));
    EXPECT_EQ(engine->disconnects, 2);
    // One entry per connection: the first, the one after selecting a0 again, and the one to b|1,
    // which has no name and goes by its subscription's.
    EXPECT_EQ(engine->connected, (std::vector<std::string>{"a0", "a0", "Sub b"}));
    EXPECT_EQ(storedValue("selected"), "b|1");

    // While the connection is still being set up, selecting only changes the selection.
    runTask(app.tunnel().disconnectTunnel());
    auto gate = std::make_shared<Latch>();
    // A coroutine lambda reaches its captures through the lambda object, so that object must stay
    // alive until the waiting connection has finished.
    engine->onConnect = [gate](FakeEngine&, ServerItem) -> QCoro::Task<bool> {
        co_await *gate;
        co_return true;
    };
    // The task runs up to its first wait when called, so the state is already Connecting on the
    // next line. It is kept so that its outcome can be collected after the release.
    QCoro::Task<Outcome> connecting = app.tunnel().connectTunnel();
    ASSERT_TRUE(std::holds_alternative<tunnel::Connecting>(app.tunnel().state()));
    runTask(app.select("a", 1));
    // Still the two reconnects and the explicit disconnect; selecting during set-up added none.
    EXPECT_EQ(engine->disconnects, 3);
    EXPECT_EQ(storedValue("selected"), "a|1");
    gate->release();
    EXPECT_TRUE(runTask(std::move(connecting)).ok);
}

TEST_F(ControllerTest, UpdateSettingsChecksStoresAndReconnectsWhenAsked) {
    stored("subscriptions", subscriptionsText({{"a", 1}}));
    AppController& app = start();
    int notified = 0;
    QObject::connect(&app, &AppController::changed, [&] { ++notified; });

    AppSettings russian = app.settings();
    russian.language = "ru";
    russian.pingUrl = "";  // a blank check URL stands for the default one
    // not connected: nothing to redo
    EXPECT_EQ(runTask(app.updateSettings(russian, true)), std::nullopt);
    EXPECT_EQ(Lang::current(), "ru");
    EXPECT_EQ(AppSettings::decode(storedValue("settings")).language, "ru");
    EXPECT_EQ(app.settings().pingUrl, AppSettings::defaultPingUrl());
    // One save, one signal, although two fields changed.
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(engine->connected.empty());

    // A value out of range changes nothing, stored or in place, and tells no listener.
    AppSettings broken = app.settings();
    broken.mtu = 100;
    broken.theme = "light";
    // The message is Russian because the save above switched the language, and it begins with the
    // name of the refused field. 100 lies below the lower bound of 1280.
    EXPECT_EQ(runTask(app.updateSettings(broken)), "mtu: Нужно число от 1280 до 9000");
    // The light theme was valid by itself, but the settings are taken as a whole or not at all.
    EXPECT_EQ(app.settings().theme, "dark");
    EXPECT_EQ(AppSettings::decode(storedValue("settings")).mtu, AppSettings().mtu);
    EXPECT_EQ(notified, 1);

    runTask(app.tunnel().connectTunnel());
    // Saving while connected does not disturb the connection; the reconnect comes only with the
    // second argument, as the next call shows.
    EXPECT_EQ(runTask(app.updateSettings(app.settings())), std::nullopt);
    EXPECT_EQ(engine->disconnects, 0);
    runTask(app.updateSettings(app.settings(), true));
    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_EQ(engine->connected.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(app.tunnel().state()));

    // A bad value stored by an older version does not block other changes, only new bad ones.
    stored("settings", R"({"language":"ru","ipMode":"both"})");
    // Replaces the controller, so app is not used from here on.
    AppController& older = start();
    AppSettings darker = older.settings();
    darker.theme = "light";
    EXPECT_EQ(runTask(older.updateSettings(darker)), std::nullopt);
    // Two equal ports are a new bad value and are refused, while the old ipMode goes on being
    // tolerated.
    darker.httpPort = darker.socksPort;
    EXPECT_EQ(runTask(older.updateSettings(darker)),
              "httpPort: порты SOCKS5 и HTTP должны различаться");
}

TEST_F(ControllerTest, CoreVersionAndLogsComeFromTheEngineWhenThereIsOne) {
    AppController& app = start();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(runTask(app.coreVersion()), "");  // a core that does not answer
    engine->version = "Xray 25.3.6 (Xray, Penetrates Everything.)";
    engine->logText = "line 1\nline 2";
    EXPECT_EQ(runTask(app.coreVersion()), engine->version);
    EXPECT_EQ(app.coreLogs(), "line 1\nline 2");

    AppController::Options options;
    options.dataFolder = folder;
    options.backgroundRefresh = false;
    // The previous controller takes its engine with it, so engine must not be used below. Without
    // an engineFactory both questions have to give empty text instead of failing.
    controller = std::make_unique<AppController>(std::move(options));
    runTask(controller->init());
    EXPECT_EQ(runTask(controller->coreVersion()), "");
    EXPECT_EQ(controller->coreLogs(), "");
}

TEST_F(ControllerTest, AutoConnectStartsOnceReady) {
    stored("subscriptions", subscriptionsText({{"a", 1}}));
    stored("settings", R"({"autoConnect":true})");
    AppController& app = start();
    // The fake engine connects at once, so by the time init() has ended the connection is up and
    // nothing has to be waited for.
    EXPECT_EQ(engine->connected, std::vector<std::string>{"a0"});
    EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(app.tunnel().state()));
}

TEST_F(ControllerTest, FinishOnboardingIsStored) {
    AppController& app = start();
    QSignalSpy changed(&app, &AppController::changed);
    runTask(app.finishOnboarding());
    EXPECT_TRUE(app.view().onboarded());
    EXPECT_EQ(storedValue("onboarded"), "1");
    EXPECT_EQ(changed.count(), 1);
    // No subscription is stored here, so after the restart the answer can come only from the
    // stored flag.
    EXPECT_TRUE(start().view().onboarded());
}

TEST_F(ControllerTest, DisposeReleasesListeners) {
    AppController& app = start();
    int listenerCalls = 0;
    QObject::connect(&app, &AppController::changed, [&] { ++listenerCalls; });
    app.showMessage("one", true);
    app.toggleCollapsed("a");
    EXPECT_EQ(listenerCalls, 1) << "a message alone changes no list";
    // take() empties the log as well, so the later check for no message concerns "two" alone.
    EXPECT_EQ(shown.take(), "one");
    // The controller object lives on after this. Calls to it remain possible, but no signal
    // reaches the listener or the message log.
    app.dispose();
    app.showMessage("two", true);
    app.toggleCollapsed("a");
    EXPECT_EQ(listenerCalls, 1);
    EXPECT_EQ(shown.take(), std::nullopt);
}

TEST_F(ControllerTest, ConnectCancelsLatencyRuns) {
    stored("subscriptions", subscriptionsText({{"a", 1}}));
    AppController& app = start();
    runTask(app.tunnel().connectTunnel());
    // No latency run was started, yet the engine is told to cancel: connecting does so without
    // checking first.
    EXPECT_EQ(engine->cancelledPings, 1);
}

}  // namespace
}  // namespace zelvan
