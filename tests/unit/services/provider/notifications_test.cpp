/*
 * Checks Notifications with a fake service that counts set-ups and keeps what was shown, and with
 * a launcher that notes addresses in a list instead of opening them. The calls are coroutines that
 * runTask drives to their end; the overlapping tests start several first and hold them at a latch,
 * so that they meet inside one set-up. Set-up happens on first use, and its failure reaches the
 * caller, while trouble with the click that started the application does not. The controller tests
 * at the end put the same fake behind an AppController, whose start-up begins the set-up without
 * waiting for it.
 */
#include "services/provider/notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/latch.h"
#include "core/errors.h"
#include "services/controller/app_controller.h"
#include "support/fake_notification_service.h"
#include "support/run_task.h"
#include "support/within.h"

namespace zelvan {
namespace {

using FakeService = testing::FakeNotificationService;
using testing::runTask;
using testing::within;

// The address is taken by value, so it lives in the coroutine's own frame. The list is only
// pointed to and has to outlive the task.
QCoro::Task<bool> record(std::vector<std::string>* opened, std::string url) {
    opened->push_back(std::move(url));
    co_return true;
}

// The unreachable co_return is what makes this a coroutine: the exception is then kept in the task
// and raised where it is awaited. Without it, the throw would leave from the call itself.
QCoro::Task<bool> refuse(std::string /*url*/) {
    throw std::runtime_error("no browser");
    co_return false;
}

// The fake belongs to notifications and is reached here through a plain pointer, valid as long as
// notifications lives. The launcher writes to opened, which is declared first and therefore
// outlives the object holding the launcher.
class NotificationsTest : public ::testing::Test {
protected:
    NotificationsTest() {
        auto made = std::make_unique<FakeService>();
        // Taken before the move below, which leaves made empty.
        fake = made.get();
        notifications = std::make_unique<Notifications>(
            std::move(made), [this](std::string url) { return record(&opened, std::move(url)); });
    }

    FakeService* fake = nullptr;
    std::vector<std::string> opened;
    std::unique_ptr<Notifications> notifications;
};

TEST_F(NotificationsTest, ShowSetsUpOnceAndTitlesUntitledNotificationsVpn) {
    EXPECT_FALSE(notifications->initialized());
    // No init() comes first: show() does the set-up itself, and the second show() finds it done.
    runTask(notifications->show(7, "", "Your plan ends tomorrow", "https://seller.example/renew"));
    runTask(notifications->show(900000001, "Zelvan", "Still running in the tray"));

    EXPECT_EQ(fake->setUps, 1);
    EXPECT_TRUE(notifications->initialized());
    // The empty title comes out as "VPN", a given title is kept, and a left-out address arrives as
    // nullopt rather than as an empty string.
    const std::vector<FakeService::Shown> expected{
        {7, "VPN", "Your plan ends tomorrow", "https://seller.example/renew"},
        {900000001, "Zelvan", "Still running in the tray", std::nullopt}};
    EXPECT_EQ(fake->shown, expected);

    ASSERT_EQ(fake->identities.size(), 1u);
    EXPECT_EQ(fake->identities[0].appName, "Zelvan");
    EXPECT_EQ(fake->identities[0].appId, "Zelvan.App");
    // Windows reads it as a class id: 8-4-4-4-12 hexadecimal digits.
    const std::string guid = fake->identities[0].guid;
    ASSERT_EQ(guid.size(), 36u);
    for (std::size_t i = 0; i < guid.size(); ++i) {
        // The groups put the dashes at 8, then 8+1+4 = 13, 18 and 23; the last twelve digits fill
        // 24 to 35, which makes 36 characters.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // isxdigit is undefined for negative values, which a plain char may hold, hence the cast.
        EXPECT_TRUE(dash ? guid[i] == '-' : std::isxdigit(static_cast<unsigned char>(guid[i])))
            << guid;
    }
}

TEST_F(NotificationsTest, ClickOpensOnlyAWebOrTelegramAddress) {
    struct Case {
        std::string payload;
        bool opens;
    };
    const std::vector<Case> cases{
        {"https://seller.example/renew?plan=1", true},
        {"tg://resolve?domain=seller", true},
        {"", false},
        {"just some words", false},
        {"/relative/path", false},
        {"https://seller.example:99999/", false},  // not a URI: port out of range
        {"http://[::1", false},                    // not a URI: unclosed bracket
        {"file:///etc/passwd", false},             // a local file, not an address
        {"FILE:///C:/Windows/notepad.exe", false},
        {"javascript:alert(1)", false},  // schemes whose handlers run programs
        {"ms-msdt:/id PCWDiagnostic", false},
    };
    runTask(notifications->init());
    for (const Case& c : cases) {
        // Each case is judged alone; an address left from the case before would fail the
        // comparison.
        opened.clear();
        fake->click(c.payload);
        // Nothing here awaits the click, so pending events are run before looking. This matters
        // most for the refused payloads, where an opening that came late would go unnoticed.
        QCoreApplication::processEvents();
        // An accepted payload must reach the launcher unchanged, query included, and exactly once.
        EXPECT_EQ(opened,
                  c.opens ? std::vector<std::string>{c.payload} : std::vector<std::string>{})
            << c.payload;
    }
}

TEST_F(NotificationsTest, ClickThatStartedTheApplicationIsOpenedOnce) {
    fake->launch = "https://seller.example/news";
    runTask(notifications->init());
    runTask(notifications->init());
    runTask(notifications->show(3, "t", "b"));

    // Three calls pass through the set-up, yet the starting address is asked for once and opened
    // once. Asking again on a later call would open the same page again.
    EXPECT_EQ(opened, std::vector<std::string>{"https://seller.example/news"});
    EXPECT_EQ(fake->launchAsked, 1);
}

TEST_F(NotificationsTest, ClickThatStartedTheApplicationIsIgnoredWithoutPermissionRequest) {
    fake->launch = "https://seller.example/news";
    runTask(notifications->init(false));
    // Set up already: a later default init has nothing left to do.
    runTask(notifications->init());

    EXPECT_TRUE(notifications->initialized());
    // Zero means that the address was not even asked for, which is stronger than asking and then
    // dropping it.
    EXPECT_EQ(fake->launchAsked, 0);
    EXPECT_TRUE(opened.empty());
}

TEST(NotificationsStartupClick, FailuresDoNotUndoTheSetUp) {
    // The service cannot say how the application started.
    {
        auto made = std::make_unique<FakeService>();
        // Set before the move, while made still points to the fake.
        made->launchFails = true;
        Notifications notifications(std::move(made), refuse);
        EXPECT_NO_THROW(runTask(notifications.init()));
        EXPECT_TRUE(notifications.initialized());
    }
    // The system cannot open the address.
    {
        auto made = std::make_unique<FakeService>();
        made->launch = "https://seller.example/news";
        // Here the launch address is good and the launcher fails: the exception from refuse has to
        // end inside init(), with the set-up still counted as done.
        Notifications notifications(std::move(made), refuse);
        EXPECT_NO_THROW(runTask(notifications.init()));
        EXPECT_TRUE(notifications.initialized());
    }
}

TEST_F(NotificationsTest, FailedSetUpIsRaisedAndTheNextCallTriesAgain) {
    // init() uses up the first failure and the first show() the second, so the third attempt
    // succeeds: 1 + 1 + 1 gives the three set-ups counted below.
    fake->failures = 2;
    EXPECT_THROW(runTask(notifications->init()), MessageError);
    EXPECT_FALSE(notifications->initialized());
    EXPECT_THROW(runTask(notifications->show(1, "t", "b")), MessageError);
    // show() raised before anything reached the service, so the same notification can be sent
    // again without appearing twice.
    EXPECT_TRUE(fake->shown.empty());

    runTask(notifications->show(1, "t", "b"));
    EXPECT_EQ(fake->setUps, 3);
    EXPECT_TRUE(notifications->initialized());
    EXPECT_EQ(fake->shown.size(), 1u);
}

TEST_F(NotificationsTest, OverlappingCallsShareOneSetUp) {
    fake->launch = "https://seller.example/start";
    // The closed latch keeps the first set-up unfinished while the other calls arrive.
    fake->gate = std::make_shared<Latch>();
    QCoro::Task<> first = notifications->init();
    QCoro::Task<> second = notifications->show(5, "t", "b", "https://seller.example/5");
    QCoro::Task<> third = notifications->init();
    // A QCoro task runs up to its first wait as soon as it is called, so all three calls are
    // already under way here, and two of them have joined the set-up of the first.
    EXPECT_EQ(fake->setUps, 1);

    fake->gate->release();
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));

    EXPECT_EQ(fake->setUps, 1);
    EXPECT_EQ(fake->launchAsked, 1);
    EXPECT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(opened, std::vector<std::string>{"https://seller.example/start"});
    // Showing a notification opens nothing; its address is opened by the click below. The list is
    // emptied so that the starting address does not hide that.
    opened.clear();
    fake->click("https://seller.example/5");
    EXPECT_EQ(opened, std::vector<std::string>{"https://seller.example/5"});
}

TEST_F(NotificationsTest, OverlappingCallTriesAgainWhenTheFirstSetUpFails) {
    // The first caller receives the one failure. The second, which was waiting for that set-up,
    // must not inherit the error but make its own attempt, hence two set-ups.
    fake->failures = 1;
    fake->gate = std::make_shared<Latch>();
    QCoro::Task<> first = notifications->init();
    QCoro::Task<> second = notifications->init();

    fake->gate->release();
    EXPECT_THROW(runTask(std::move(first)), MessageError);
    EXPECT_NO_THROW(runTask(std::move(second)));
    EXPECT_EQ(fake->setUps, 2);
    EXPECT_TRUE(notifications->initialized());
}

TEST(NotificationsWithoutService, SetUpSucceedsAndShowDoesNothing) {
    std::vector<std::string> opened;
    Notifications notifications(nullptr,
                                [&](std::string url) { return record(&opened, std::move(url)); });
    EXPECT_FALSE(notifications.hasService());
    EXPECT_NO_THROW(runTask(notifications.init()));
    EXPECT_TRUE(notifications.initialized());
    EXPECT_NO_THROW(runTask(notifications.show(1, "t", "b", "https://seller.example/")));

    // Opening needs no service, only a launcher.
    runTask(notifications.openPayload("https://seller.example/"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://seller.example/"});
    // With neither a service nor a launcher, openPayload() has nothing to call and simply ends.
    Notifications bare;
    EXPECT_NO_THROW(runTask(bare.openPayload("https://seller.example/")));
}

// The controller owns the service its factory makes, so fake is valid only while the test's
// controller lives. The gate is shared between fixture and fake, which lets a test release a
// set-up already in progress.
class ControllerNotificationsTest : public ::testing::Test {
protected:
    std::unique_ptr<AppController> makeController(bool withService) {
        AppController::Options options;
        options.dataFolder = temp.path().toStdString();
        options.deviceOs = "linux";
        options.deviceFacts = [] { return DeviceFacts{"Debian", "12", "6.1.0", "box"}; };
        options.backgroundRefresh = false;
        if (withService) {
            // Without a service the factory stays unset, and the controller has to manage with
            // none.
            options.notificationServiceFactory = [this] {
                auto made = std::make_unique<FakeService>();
                made->gate = gate;
                fake = made.get();
                return made;
            };
        }
        return std::make_unique<AppController>(std::move(options));
    }

    QTemporaryDir temp;
    std::shared_ptr<Latch> gate = std::make_shared<Latch>();
    FakeService* fake = nullptr;
};

TEST_F(ControllerNotificationsTest, StartUpSetsNotificationsUpWithoutWaitingForThem) {
    std::unique_ptr<AppController> controller = makeController(true);
    // The factory has already run while the controller was being built. The test stops here if it
    // has not, since the next line reads through the pointer.
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->setUps, 0);
    // The set-up is held back, yet start-up ends.
    runTask(controller->init());
    EXPECT_TRUE(controller->ready());
    EXPECT_EQ(fake->setUps, 1);

    // The set-up begun at start-up serves the first notification: no second one.
    gate->release();
    runTask(controller->notify(1, "t", "b"));
    EXPECT_EQ(fake->setUps, 1);
    EXPECT_EQ(fake->shown.size(), 1u);
}

TEST_F(ControllerNotificationsTest, StartsWithoutANotificationService) {
    std::unique_ptr<AppController> controller = makeController(false);
    runTask(controller->init());
    EXPECT_TRUE(controller->ready());
    EXPECT_NO_THROW(runTask(controller->notify(1, "t", "b")));
}

}  // namespace
}  // namespace zelvan
