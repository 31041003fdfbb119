// Measuring runs on their own: every server of a run is shown as being measured until its result
// comes; a cancelled run leaves the servers it did not reach unmeasured and keeps what it measured;
// a new run of a subscription supersedes the old one, which writes nothing more.
#include "services/controller/latency_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/fake_engine.h"
#include "support/run_task.h"
#include "support/within.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::PingPlan;
using testing::runTask;
using testing::within;

class LatencySchedulerTest : public ::testing::Test {
protected:
    LatencySchedulerTest() {
        Subscription sub;
        sub.id = "s";
        for (const char* name : {"fast", "slow", "broken", "silent"}) {
            sub.servers.emplace_back(name, std::string("vless://u@") + name + ":1");
        }
        subs.push_back(std::move(sub));
        engine.pingPlans["fast"] = PingPlan{42};
        engine.pingPlans["slow"] = PingPlan{180, 60ms};
        engine.pingPlans["broken"].fail = true;
        engine.pingPlans["silent"].hang = true;
    }

    LatencyScheduler::Access access() {
        LatencyScheduler::Access made;
        made.engine = [this]() -> VpnEngine* { return &engine; };
        made.engineIfMade = [this]() -> VpnEngine* { return &engine; };
        made.find = [this](const std::string& id) -> Subscription* {
            for (Subscription& sub : subs) {
                if (sub.id == id) {
                    return &sub;
                }
            }
            return nullptr;
        };
        made.defaultTargets = [] { return std::vector<std::string>{"s"}; };
        made.save = [this]() -> QCoro::Task<> {
            ++saves;
            co_return;
        };
        return made;
    }

    std::vector<Ping::State> states() const {
        std::vector<Ping::State> result;
        for (const ServerItem& server : subs.front().servers) {
            result.push_back(server.ping.state());
        }
        return result;
    }

    FakeEngine engine{[](const CoreStatus&) {}, [] { return AppSettings{}; }};
    std::vector<Subscription> subs;
    int saves = 0;
};

TEST_F(LatencySchedulerTest, EachServerIsMeasuringUntilItsOwnResultComes) {
    using S = Ping::State;
    subs.front().servers[0].ping = Ping::measured(999);
    LatencyScheduler scheduler(access(), 300ms);
    std::vector<std::vector<S>> seen;
    QObject::connect(&scheduler, &LatencyScheduler::resultArrived,
                     [&](const std::string&, int) { seen.push_back(states()); });
    std::vector<std::vector<S>> atRunChanges;
    QObject::connect(&scheduler, &LatencyScheduler::runsChanged,
                     [&] { atRunChanges.push_back(states()); });

    runTask(scheduler.pingAll());
    // The run's start: every server, measured before or not, was being measured.
    ASSERT_EQ(atRunChanges.size(), 2u);
    EXPECT_EQ(atRunChanges.front(), (std::vector<S>(4, S::Measuring)));

    EXPECT_FALSE(scheduler.pinging());
    EXPECT_EQ(states(), (std::vector<S>{S::Measured, S::Measured, S::ProbeError, S::NoAnswer}));
    EXPECT_EQ(subs.front().servers[1].ping.milliseconds(), 180);
    // Each result changed its own server alone; the others still showed their spinners.
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(std::count(seen[i].begin(), seen[i].end(), S::Measuring), 3 - std::ptrdiff_t(i));
    }
    EXPECT_EQ(saves, 1);
}

TEST_F(LatencySchedulerTest, ACancelledRunKeepsWhatItMeasuredAndNothingElse) {
    using S = Ping::State;
    LatencyScheduler scheduler(access(), 5'000ms);
    QCoro::Task<> run = scheduler.pingAll("s");
    ASSERT_TRUE(within(2000, [&] { return states()[1] == S::Measured; }));
    scheduler.cancelPing("s");
    // Ended at once: the hanging probe stopped with the cancel.
    EXPECT_FALSE(scheduler.pinging());
    EXPECT_EQ(states(), (std::vector<S>{S::Measured, S::Measured, S::ProbeError, S::NotMeasured}));
    runTask(std::move(run));
    EXPECT_EQ(states()[3], S::NotMeasured);
    EXPECT_GE(engine.cancelledPings, 1);
}

TEST_F(LatencySchedulerTest, ANewRunSupersedesTheOldOne) {
    using S = Ping::State;
    engine.pingPlans["silent"] = PingPlan{7, 150ms};
    LatencyScheduler scheduler(access(), 2'000ms);
    QCoro::Task<> first = scheduler.pingAll("s");
    ASSERT_TRUE(within(2000, [&] { return states()[0] == S::Measured; }));
    engine.pingPlans["fast"] = PingPlan{43};
    QCoro::Task<> second = scheduler.pingAll("s");
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(subs.front().servers[0].ping, Ping::measured(43));
    EXPECT_EQ(states(), (std::vector<S>{S::Measured, S::Measured, S::ProbeError, S::Measured}));
    EXPECT_FALSE(scheduler.pinging());
}

}  // namespace
}  // namespace zelvan
