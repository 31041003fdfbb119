/*
 * Runs PushPoller against scripted platforms and a recording notification service, and checks
 * which messages are shown, in what order, and how soon the platform is asked again. Tests either
 * call load() and then poll() by hand, or start the loop and let events run until enough requests
 * were made. Progress is the last id, kept in the store, so a second poller on the same store goes
 * on from where the first one stopped.
 */
#include "services/provider/push_poller.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_notification_service.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/within.h"
#include "text/text.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::FakeNotificationService;
using testing::runTask;
using testing::within;

// Without a title the id is put into it, so message(1000) is titled "Message 1000" and can be
// recognised once shown.
PushMessage message(std::int64_t id, std::string title = {}) {
    PushMessage made;
    made.id = id;
    made.title = title.empty() ? "Message " + std::to_string(id) : std::move(title);
    made.body = "Body";
    return made;
}

// A platform that answers at once, every time, with the same list or failure, whatever was
// asked.
class InstantPlatform : public testing::FakePlatform {
public:
    explicit InstantPlatform(testing::PlatformScript& script) : FakePlatform(script) {}

    QCoro::Task<std::vector<PushMessage>> pullPush(std::int64_t, bool) override {
        // The member is copied into the result, so the next round gets the same list again.
        co_return answer;
    }
    QCoro::Task<std::optional<std::vector<PushMessage>>> waitPush(std::int64_t) override {
        // Noted before the failure is thrown, so failed rounds count too. The test has to start
        // the clock before the poller.
        asked.push_back(clock.elapsed());
        if (fails) {
            throw std::runtime_error("bad gateway");
        }
        co_return answer;
    }

    std::vector<PushMessage> answer;
    bool fails = false;
    std::vector<qint64> asked;  // when each long poll was asked, in ms since the start
    QElapsedTimer clock;
};

// Pollers are made from this fixture's store and notifications and live as locals in the tests, so
// they are gone before either of these. The notifier pointer is valid as long as notifications is.
class PushPollerTest : public ::testing::Test {
protected:
    PushPollerTest() : store(folder.path().toStdString()) {
        auto service = std::make_unique<FakeNotificationService>();
        notifier = service.get();
        notifications = std::make_unique<Notifications>(std::move(service));
    }

    std::unique_ptr<PushPoller> poller(ProviderPlatform& platform, PushPoller::Timing timing = {}) {
        return std::make_unique<PushPoller>(
            platform, *notifications, store,
            [this](PushMessage command) -> QCoro::Task<> {
                ran.push_back(command.id);
                co_return;
            },
            timing);
    }
    std::vector<std::int64_t> shownIds() const {
        std::vector<std::int64_t> ids;
        for (const FakeNotificationService::Shown& shown : notifier->shown) {
            ids.push_back(shown.id);
        }
        return ids;
    }

    QTemporaryDir folder;
    SecureStore store;
    FakeNotificationService* notifier = nullptr;
    std::unique_ptr<Notifications> notifications;
    testing::PlatformScript script;
    std::vector<std::int64_t> ran;
};

TEST_F(PushPollerTest, ALongPollThatAnswersAtOnceWaitsBeforeAskingAgain) {
    struct Case {
        const char* name;
        std::vector<PushMessage> answer;
        bool fails;
    };
    const Case cases[] = {
        {"an empty list", {}, false},
        {"messages seen before", {message(1)}, false},
        {"a failure", {}, true},
    };
    // The hour keeps the ordinary interval out of the test, and retries wait only 1 ms. A gap of
    // 100 ms or more can therefore come only from quickestRound, in the failing case as well.
    const PushPoller::Timing timing{
        .pollInterval = 1h, .retryStep = 1ms, .retryLimit = 1ms, .quickestRound = 150ms};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstantPlatform platform(script);
        platform.answer = c.answer;
        platform.fails = c.fails;
        platform.clock.start();
        std::unique_ptr<PushPoller> push = poller(platform, timing);
        push->start();
        // Four requests give three gaps to measure. At about 150 ms each they need roughly half a
        // second, well within the 5 s allowed.
        ASSERT_TRUE(within(5'000, [&] { return platform.asked.size() >= 4; }));
        push->stop();
        for (std::size_t i = 1; i < platform.asked.size(); ++i) {
            // Coarse timers may fire a little early; asking again at once takes no time.
            EXPECT_GE(platform.asked[i] - platform.asked[i - 1], 100) << "round " << i;
        }
        // stop() only asks the loop to end. The platform is a local of this round, so the loop
        // must be over before it goes out of scope.
        ASSERT_TRUE(within(1'000, [&] { return !push->running(); }));
    }
}

TEST_F(PushPollerTest, AMessageThatCannotBeShownBringsBackNoOtherMessage) {
    testing::FakePlatform platform(script);
    script.pushes = {message(1), message(2), message(3)};
    std::unique_ptr<PushPoller> push = poller(platform);
    runTask(push->load());

    // Message 1 is the one that fails. The poll still goes on to 2 and 3 and raises the error
    // afterwards; moving the last id past 1 would lose that message for good.
    notifier->showFailures = 1;
    EXPECT_THROW(runTask(push->poll()), MessageError);
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(push->lastPushId(), 0);  // the first comes again

    // The batch comes again, with one more: only what was not shown yet is shown.
    script.pushes.push_back(message(4));
    // The last id is still 0, so all four messages arrive. The poller remembers having shown 2 and
    // 3, which leaves 1 and 4.
    EXPECT_EQ(runTask(push->poll()).size(), 2U);
    EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2, 3, 1, 4}));
    EXPECT_EQ(push->lastPushId(), 4);
    EXPECT_EQ(store.readNow("last_push_id"), "4");

    // A platform that sends again what lies below the id asked from shows nothing twice.
    InstantPlatform sloppy(script);
    sloppy.answer = script.pushes;
    // A new poller has no memory of what the first one showed. The stored id, 4, is all that keeps
    // the four messages from appearing again.
    std::unique_ptr<PushPoller> again = poller(sloppy);
    runTask(again->load());
    EXPECT_TRUE(runTask(again->poll()).empty());
    EXPECT_EQ(notifier->shown.size(), 4U);
}

TEST_F(PushPollerTest, LongListsAndTitlesAreCut) {
    testing::FakePlatform platform(script);
    for (std::int64_t id = 1; id <= 1000; ++id) {
        // Gives ids 1000 down to 1; message 1001 is added after them, so the highest id stands
        // last in the list.
        script.pushes.push_back(message(1001 - id));  // newest first
    }
    // Two bytes a character: the cut counts characters.
    std::string longTitle;
    for (int i = 0; i < 5000; ++i) {
        longTitle += "Ж";
    }
    script.pushes.push_back(message(1001, longTitle));
    std::unique_ptr<PushPoller> push = poller(platform);
    runTask(push->load());

    EXPECT_EQ(runTask(push->poll()).size(), PushPoller::kMaxBatch);
    std::vector<std::int64_t> expected;
    // The batch keeps the highest ids, not the first entries, in the order they came. With a cap
    // of 3 that would be 1000, 999 and then 1001: this loop adds one fewer than the cap, and 1001
    // fills the last place.
    for (std::int64_t id = 1000; id > 1000 - std::int64_t{PushPoller::kMaxBatch} + 1; --id) {
        expected.push_back(id);
    }
    expected.push_back(1001);
    EXPECT_EQ(shownIds(), expected);
    // The messages cut from the batch are passed over for good, since the next request asks from
    // 1001.
    EXPECT_EQ(push->lastPushId(), 1001);

    const std::string& shownTitle = notifier->shown.back().title;
    EXPECT_EQ(text::codePointCount(shownTitle), PushPoller::kMaxTitle);
    // The ellipsis counts as one character, so kMaxTitle - 1 letters of two bytes each stay in
    // front of it. A cut by bytes would keep half as many and could split a letter.
    EXPECT_EQ(shownTitle, longTitle.substr(0, 2 * (PushPoller::kMaxTitle - 1)) + "\u2026");
    // A title within the cap is shown whole.
    EXPECT_EQ(notifier->shown.front().title, "Message 1000");
}

}  // namespace
}  // namespace zelvan
