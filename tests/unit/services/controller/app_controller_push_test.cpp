// Push messages from the provider platform: plain polls, the long poll, notifications and the
// "refresh" command.
#include <gtest/gtest.h>

#include "services/controller/app_controller.h"
#include "support/controller_harness.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;
using testing::FakeNotificationService;
using testing::runTask;

// The body is derived from the id, so a check for "Body 4" also proves that text and id belong to
// the same message.
PushMessage message(std::int64_t id, std::string title, std::optional<std::string> openUrl = {}) {
    PushMessage made;
    made.id = id;
    made.title = std::move(title);
    made.body = "Body " + std::to_string(id);
    made.openUrl = std::move(openUrl);
    return made;
}

// The name goes through pushCommandFromText, so tests write commands as text and can pass one the
// program does not know. There is no title, so a command wrongly shown would appear as an empty
// one.
PushMessage command(std::int64_t id, std::string name, std::string provider) {
    PushMessage made;
    made.id = id;
    made.command = pushCommandFromText(name);
    made.provider = std::move(provider);
    return made;
}

// platform.pushes is what the fake platform has to offer, and pollPush() asks it for what is newer
// than the last id. The tests follow that id through `pulled` (plain polls), `waited` (long polls)
// and the stored "last_push_id", and compare it with what the notifier showed. A poll may move the
// id on only when everything to be shown was shown.
class PushTest : public ControllerHarness {
protected:
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> titles;
        // No notification service counts as nothing shown.
        if (notifier != nullptr) {
            for (const FakeNotificationService::Shown& shown : notifier->shown) {
                titles.push_back(shown.title);
            }
        }
        return titles;
    }
    static ProviderConfig seller(const std::string& provider) {
        ProviderConfig config;
        config.provider = provider;
        return config;
    }
};

TEST_F(PushTest, PollShowsNewMessagesAndRemembersTheLastId) {
    stored("last_push_id", "3");
    // With 3 as the last id, 2 is old and 0 is no id, so only 4 and 6 are shown. Command 5 is
    // unknown and passes without effect.
    platform.pushes = {message(2, "Seen before"), message(4, "Sale", "https://seller.example/"),
                       command(5, "rotate-keys", "acme"), message(0, "No id"),
                       message(6, "Maintenance")};
    AppController& app = start();
    EXPECT_EQ(app.lastPushId(), 3);

    runTask(app.pollPush());
    EXPECT_EQ(platform.pulled, std::vector<std::int64_t>{3});
    // Messages in list order; a message without id is not shown, an unknown command is ignored
    // but still counts as seen.
    ASSERT_NE(notifier, nullptr);
    ASSERT_EQ(notifier->shown.size(), 2U);
    EXPECT_EQ(notifier->shown[0],
              (FakeNotificationService::Shown{4, "Sale", "Body 4", "https://seller.example/"}));
    EXPECT_EQ(notifier->shown[1].title, "Maintenance");
    EXPECT_EQ(app.lastPushId(), 6);
    EXPECT_EQ(storedValue("last_push_id"), "6");

    // Nothing new: nothing shown again.
    runTask(app.pollPush());
    // The second poll starts from 6, the highest id of the batch, so the platform has nothing
    // newer to give.
    EXPECT_EQ(platform.pulled, (std::vector<std::int64_t>{3, 6}));
    EXPECT_EQ(notifier->shown.size(), 2U);

    // Another run of the program saw more meanwhile: its id is taken over.
    stored("last_push_id", "40");
    platform.pushes.push_back(message(41, "Later"));
    runTask(app.pollPush());
    // The stored id is read again for each poll: the controller's own 6 gives way to 40, and only
    // message 41 is newer.
    EXPECT_EQ(platform.pulled.back(), 40);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Sale", "Maintenance", "Later"}));
    EXPECT_EQ(app.lastPushId(), 41);
}

TEST_F(PushTest, FailuresEndThePollQuietly) {
    // A stored id that is no number counts as 0, so message 1 is new.
    stored("last_push_id", "not a number");
    platform.pushes = {message(1, "Hello")};
    platform.pushError = "platform unreachable";
    AppController& app = start();
    EXPECT_EQ(app.lastPushId(), 0);
    EXPECT_NO_THROW(runTask(app.pollPush()));
    EXPECT_TRUE(shownTitles().empty());
    // Nobody asked for this poll, so its failure does not reach the user's messages either.
    EXPECT_EQ(shown.take(), std::nullopt);

    // A notification that cannot be shown is asked for again next time.
    platform.pushError.reset();
    // Only the next attempt to show something fails; the one after it works.
    notifier->showFailures = 1;
    EXPECT_NO_THROW(runTask(app.pollPush()));
    EXPECT_TRUE(shownTitles().empty());
    // Even the unreadable old value is still there: the failed poll wrote nothing, and so message
    // 1 is fetched again.
    EXPECT_EQ(storedValue("last_push_id"), "not a number");
    runTask(app.pollPush());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Hello"});
    EXPECT_EQ(storedValue("last_push_id"), "1");
}

TEST_F(PushTest, RefreshCommandRefreshesTheSellersSubscriptionsOnly) {
    serve("/a", {"A"});
    serve("/b", {"B"});
    serve("/c", {"C"});
    // Only "a" fits the command: "b" belongs to another seller, "c" to none, and "local" has the
    // right seller but no URL to load from.
    Subscription a = subscription("a", server.url("/a"), {"Old"});
    a.provider = seller("acme");
    Subscription b = subscription("b", server.url("/b"), {"Old"});
    b.provider = seller("other");
    Subscription c = subscription("c", server.url("/c"), {"Old"});
    Subscription local = subscription("local", "", {"Mine"});
    local.provider = seller("acme");
    storedSubs({a, b, c, local});
    platform.providers["127.0.0.1"] = seller("acme");
    platform.pushes = {command(7, "refresh", "acme")};
    AppController& app = start();

    runTask(app.pollPush());
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_EQ(requestsFor("/b"), 0);
    EXPECT_EQ(requestsFor("/c"), 0);
    EXPECT_EQ(app.list().find("a")->servers.at(0).name, "A");
    // A refresh ordered by the seller is quiet, and commands show no notification.
    EXPECT_EQ(shown.take(), std::nullopt);
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_EQ(storedValue("last_push_id"), "7");
}

TEST_F(PushTest, AMessageThatCannotBeShownHoldsBackNoCommand) {
    serve("/a", {"A"});
    Subscription a = subscription("a", server.url("/a"), {"Old"});
    a.provider = seller("acme");
    storedSubs({a});
    platform.providers["127.0.0.1"] = seller("acme");
    // The message comes first and will fail, so the command behind it shows whether the rest of
    // the batch is still worked through.
    platform.pushes = {message(2, "Sale"), command(3, "refresh", "acme")};
    AppController& app = start();

    notifier->showFailures = 1;
    EXPECT_NO_THROW(runTask(app.pollPush()));
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_TRUE(shownTitles().empty());
    // The id stays unset although command 3 was carried out: storing 3 would skip message 2 for
    // good.
    EXPECT_EQ(storedValue("last_push_id"), std::nullopt);  // the message comes again

    // The batch comes again: the message is shown, the command is not run twice.
    runTask(app.pollPush());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Sale"});
    // The batch was fetched from the same id, so command 3 came along again. The count stays at 1
    // because the controller remembers what it has already run.
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_EQ(storedValue("last_push_id"), "3");
}

TEST_F(PushTest, RefreshCommandReconnectsOnlyWhenTheServerInUseChanged) {
    struct Case {
        std::vector<std::string> servedAfter;
        bool connectedBefore;
        // Server names in the order the engine connected to them. {"Old", "Moved"} with one
        // disconnect is a reconnect; {"Old"} with none means that a refresh bringing the same
        // server left the tunnel alone.
        std::vector<std::string> connects;
        int disconnects;
    };
    const Case cases[] = {
        {{"Moved"}, true, {"Old", "Moved"}, 1},
        {{"Old"}, true, {"Old"}, 0},
        {{"Moved"}, false, {}, 0},
    };
    for (const Case& c : cases) {
        // Besides the old list this wipes the last push id. With the 1 of the previous row still
        // stored, command 1 would count as seen and no refresh would run.
        std::filesystem::remove_all(folder);
        serve("/a", c.servedAfter);
        Subscription a = subscription("a", server.url("/a"), {"Old"});
        a.provider = seller("acme");
        storedSubs({a});
        stored("selected", "a|0");
        platform.providers["127.0.0.1"] = seller("acme");
        platform.pushes = {command(1, "refresh", "acme")};
        AppController& app = start();
        if (c.connectedBefore) {
            runTask(app.tunnel().connectTunnel());
        }
        runTask(app.pollPush());
        EXPECT_EQ(engine->connected, c.connects) << c.servedAfter.front();
        EXPECT_EQ(engine->disconnects, c.disconnects) << c.servedAfter.front();
        EXPECT_EQ(std::holds_alternative<tunnel::Connected>(app.tunnel().state()),
                  c.connectedBefore)
            << c.servedAfter.front();
    }
}

TEST_F(PushTest, LongPollDeliversMessagesForTheControllersWholeLife) {
    // Both settings are read at start-up: the platform can hold a request open, and the controller
    // is told to run its loop.
    platform.longPoll = true;
    pushPolling = true;
    AppController& app = start();
    // Start-up asks once at once and opens the long poll.
    ASSERT_TRUE(
        waitFor([&] { return platform.pulled.size() == 1 && platform.waited.size() == 1; }));
    EXPECT_TRUE(app.pushLoopRunning());

    platform.post(message(1, "First"));
    ASSERT_TRUE(waitFor([&] { return shownTitles().size() == 1; }));
    platform.post(message(2, "Second"));
    ASSERT_TRUE(waitFor([&] { return shownTitles().size() == 2; }));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"First", "Second"}));
    // Each wait carries the last id handled so far: 0 before "First", 1 after it, 2 after
    // "Second". The third wait is already open.
    EXPECT_EQ(platform.waited, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(storedValue("last_push_id"), "2");

    // A failing platform is asked again after a pause, and the loop goes on once it answers.
    platform.pushError = "gateway timeout";
    platform.post(message(3, "Lost"));
    // Three waits were made before the failure, so five mean at least two further attempts while
    // the platform was failing.
    ASSERT_TRUE(waitFor([&] { return platform.waited.size() >= 5; }));
    platform.pushError.reset();
    ASSERT_TRUE(waitFor([&] { return shownTitles().size() == 3; }));
    EXPECT_EQ(shownTitles().back(), "Lost");
    // The controller goes while the long poll is held open: the loop ends with it.
}

TEST_F(PushTest, WithoutLongPollThePlatformIsPolledNowAndThen) {
    pushPolling = true;
    // Short enough for several rounds in the test. The platform does not hold requests open here,
    // so this pause sets the pace of the loop.
    pushPollInterval = 30ms;
    platform.pushes = {message(1, "Once")};
    start();
    ASSERT_TRUE(waitFor([&] { return platform.waited.size() >= 3; }));
    // A round that ends without news falls back to a plain poll, so there is at least one pull for
    // each wait.
    EXPECT_GE(platform.pulled.size(), platform.waited.size());
    // The message stays in platform.pushes all the time; the id sent along is what keeps later
    // rounds from showing it again.
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Once"});
    EXPECT_EQ(platform.pulled.back(), 1);

    // Disposing ends the loop during its pause instead of after it.
    pushPollInterval = 1h;
    AppController& slow = start();
    // The loop has to be running before dispose(), or its end would prove nothing.
    ASSERT_TRUE(waitFor([&] { return slow.pushLoopRunning(); }));
    const std::size_t waits = platform.waited.size();
    slow.dispose();
    // One second against a pause of an hour: passing means that dispose() woke the loop.
    ASSERT_TRUE(waitFor([&] { return !slow.pushLoopRunning(); }, 1s));
    // The woken loop ends at once and does not ask the platform one last time.
    EXPECT_EQ(platform.waited.size(), waits);
}

TEST_F(PushTest, NothingIsAskedWithoutPushPolling) {
    platform.longPoll = true;
    AppController& app = start();
    // There is no event to wait for when nothing should happen, so the event loop gets 50 ms in
    // which a start-up request would have shown up.
    QTest::qWait(50);
    EXPECT_TRUE(platform.pulled.empty());
    EXPECT_TRUE(platform.waited.empty());
    EXPECT_FALSE(app.pushLoopRunning());
}

}  // namespace
}  // namespace zelvan
