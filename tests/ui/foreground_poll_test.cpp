// Coming back to the foreground asks the provider platform for push messages, but only while
// the home screen is up.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "services/controller/app_controller.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/app_state.h"

namespace zelvan::ui {
namespace {

using testing::FakePlatform;
using testing::PlatformScript;
using testing::runTask;

class ForegroundPollTest : public ::testing::Test {
protected:
    void start(bool onboarded) {
        if (onboarded) {
            SecureStore(dir_.path().toStdString()).writeNow("onboarded", "1");
        }
        AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        options.pushPolling = false;
        options.platformFactory = [this](SecureStore&, const DeviceInfo&, CryptoService&) {
            return std::make_unique<FakePlatform>(platform_);
        };
        controller_ = std::make_unique<AppController>(std::move(options));
        state_ = std::make_unique<AppState>(*controller_);
    }
    void returnToForeground() {
        state_->applicationStateChanged(Qt::ApplicationInactive);
        state_->applicationStateChanged(Qt::ApplicationActive);
    }
    // Polls have no visible outcome here; the platform's record shows them. Waits for the
    // `count`th poll, then lets any further one that was started arrive too.
    std::size_t pollsOnceThereAre(std::size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return platform_.pulled.size() >= count; }, 3000));
        QTest::qWait(20);
        return platform_.pulled.size();
    }

    QTemporaryDir dir_;
    PlatformScript platform_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<AppState> state_;
};

TEST_F(ForegroundPollTest, PollsOnEachReturnOnceTheHomeScreenIsUp) {
    start(true);
    // Still loading: nothing to poll with. (Had it polled, that poll would be counted below.)
    returnToForeground();
    runTask(controller_->init());
    ASSERT_TRUE(state_->ready());
    returnToForeground();
    EXPECT_EQ(pollsOnceThereAre(1), 1U);

    // Staying in the foreground is no return.
    state_->applicationStateChanged(Qt::ApplicationActive);
    state_->applicationStateChanged(Qt::ApplicationHidden);
    state_->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(pollsOnceThereAre(2), 2U);
}

TEST_F(ForegroundPollTest, FirstRunScreenDoesNotPoll) {
    start(false);
    runTask(controller_->init());
    ASSERT_FALSE(state_->onboarded());
    returnToForeground();
    runTask(controller_->finishOnboarding());
    ASSERT_TRUE(state_->onboarded());
    returnToForeground();
    EXPECT_EQ(pollsOnceThereAre(1), 1U);
}

}  // namespace
}  // namespace zelvan::ui
