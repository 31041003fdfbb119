// The event loop's helpers, each alone; every wait here must leave the loop turning.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "async/detach.h"
#include "async/latch.h"
#include "async/next_turn.h"
#include "async/one_shot.h"
#include "async/semaphore.h"
#include "async/signal_wait.h"
#include "async/time_limit.h"
#include "support/run_task.h"
#include "support/within.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::within;

// Counts the turns of a 1 ms timer while it lives: proof that the loop ran during a wait.
class LoopTurns {
public:
    LoopTurns() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++turns; });
        timer_.start(1);
    }
    int turns = 0;

private:
    QTimer timer_;
};

QCoro::Task<> holdSlot(Semaphore& gate, std::vector<int>& order, int id,
                       std::shared_ptr<Latch> until) {
    co_await gate.acquire();
    order.push_back(id);
    co_await *until;
    gate.release();
}

TEST(Semaphore, GivesSlotsFirstComeFirstServedAndNeverMoreThanItHas) {
    Semaphore gate(2);
    std::vector<int> order;
    std::vector<std::shared_ptr<Latch>> ends;
    std::vector<QCoro::Task<>> holders;
    for (int id = 0; id < 5; ++id) {
        ends.push_back(std::make_shared<Latch>());
        holders.push_back(holdSlot(gate, order, id, ends.back()));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(gate.available(), 0);
    EXPECT_EQ(gate.waiting(), 3u);

    ends[1]->release();  // the second holder's slot goes to the longest waiter
    ASSERT_TRUE(within(1000, [&] { return order.size() == 3; }));
    EXPECT_EQ(order.back(), 2);
    for (const auto& end : ends) {
        end->release();
    }
    for (QCoro::Task<>& holder : holders) {
        runTask(std::move(holder));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(gate.available(), 2);
}

TEST(Semaphore, AWaiterWakesWhenTheGateGoesAndTheLoopTurnsMeanwhile) {
    auto gate = std::make_unique<Semaphore>(0);
    bool woke = false;
    auto waiter = [](Semaphore* g, bool* flag) -> QCoro::Task<> {
        co_await g->acquire();
        *flag = true;
    }(gate.get(), &woke);
    LoopTurns loop;
    ASSERT_TRUE(within(1000, [&] { return loop.turns >= 3; }));
    EXPECT_FALSE(woke);
    gate.reset();
    runTask(std::move(waiter));
    EXPECT_TRUE(woke);
}

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value, bool fail = false) {
    co_await QCoro::sleepFor(delay);
    if (fail) {
        throw std::runtime_error("broken");
    }
    co_return value;
}

TEST(WithinLimit, TheFirstOfResultLimitAndFailureDecides) {
    struct Case {
        const char* what;
        std::chrono::milliseconds workTakes;
        bool fails;
        std::optional<int> result;
        bool throws;
    };
    const Case cases[] = {
        {"answer in time", 5ms, false, 7, false},
        {"limit first", 400ms, false, std::nullopt, false},
        {"failure in time", 5ms, true, std::nullopt, true},
        {"failure after the limit is nobody's", 400ms, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopTurns loop;
        if (c.throws) {
            EXPECT_THROW(runTask(withinLimit(answerAfter(c.workTakes, 7, c.fails), 100ms)),
                         std::runtime_error);
        } else {
            EXPECT_EQ(runTask(withinLimit(answerAfter(c.workTakes, 7, c.fails), 100ms)), c.result);
        }
        EXPECT_GE(loop.turns, 1) << "the loop turned during the wait";
    }
    // The late work of the cases above ends by itself, its result dropped (the sanitizer build
    // sees a use after free there). Its time is measured by the clock, not by loop turns, which
    // a loaded machine makes slow.
    const QDeadlineTimer lateWorkEnded(450ms);
    EXPECT_TRUE(within(5000, [&] { return lateWorkEnded.hasExpired(); }));
}

QCoro::Task<> dropAfterTheTurn(std::unique_ptr<QObject>& owner, bool& dropped) {
    co_await NextLoopTurn{};
    owner.reset();
    dropped = true;
}

// Whoever resumed the coroutine (here: its start) has returned before it goes on, so it may
// then destroy what the resuming code still stands on.
TEST(NextLoopTurn, GoesOnFromTheLoopNotInsideTheCaller) {
    auto owner = std::make_unique<QObject>();
    bool dropped = false;
    QCoro::Task<> task = dropAfterTheTurn(owner, dropped);
    EXPECT_FALSE(dropped);
    EXPECT_NE(owner, nullptr);
    EXPECT_TRUE(within(1000, [&] { return dropped; }));
    EXPECT_EQ(owner, nullptr);
    runTask(std::move(task));
}

TEST(Latch, WakesEveryWaiterThroughTheLoopNotInsideRelease) {
    auto latch = std::make_shared<Latch>();
    int woken = 0;
    auto wait = [](std::shared_ptr<Latch> l, int* count) -> QCoro::Task<> {
        co_await *l;
        ++*count;
    };
    QCoro::Task<> a = wait(latch, &woken);
    QCoro::Task<> b = wait(latch, &woken);
    latch->release();
    EXPECT_EQ(woken, 0) << "release() must not run the waiters itself";
    ASSERT_TRUE(within(1000, [&] { return woken == 2; }));
    QCoro::Task<> late = wait(latch, &woken);  // an already released latch lets it through
    EXPECT_EQ(woken, 3);
    runTask(std::move(a));
    runTask(std::move(b));
    runTask(std::move(late));
}

TEST(OneShotAndSignalWait, TheFirstResultCountsAndTheLimitAnswersFalse) {
    OneShot given;
    QTimer::singleShot(5, [&] {
        given.give(true);
        given.give(false);  // too late to count
    });
    LoopTurns loop;
    EXPECT_TRUE(runTask(given.wait(1000ms)));
    EXPECT_TRUE(runTask(given.wait(1ms))) << "a given result stays";

    OneShot silent;
    EXPECT_FALSE(runTask(silent.wait(20ms)));

    QTimer emitter;
    emitter.setSingleShot(true);
    emitter.start(5);
    EXPECT_TRUE(runTask(SignalWait::wait(&emitter, &QTimer::timeout, 1000ms)));
    EXPECT_FALSE(runTask(SignalWait::wait(&emitter, &QTimer::timeout, 20ms)));
    EXPECT_GE(loop.turns, 3);
}

TEST(Detach, AFailureEndsAsOneLineAndTheWorkRunsToItsEnd) {
    bool ran = false;
    detach(
        [](bool* flag) -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            *flag = true;
            throw std::runtime_error("nobody waits for this");
        }(&ran),
        "test: ");
    EXPECT_TRUE(within(1000, [&] { return ran; }));
}

}  // namespace
}  // namespace zelvan
