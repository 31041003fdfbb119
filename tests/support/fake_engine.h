#pragma once
// An engine for controller tests: records every call and reports what the test chooses.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "async/latch.h"
#include "services/engine/vpn_engine.h"

namespace zelvan::testing {

// How one latency probe behaves.
struct PingPlan {
    std::int64_t value = -1;
    // Answer only after this long.
    std::chrono::milliseconds delay{0};
    // Raise an error instead of answering.
    bool fail = false;
    // Never answer, until cancelPings (or the engine's end) stops the probe with -1.
    bool hang = false;
};

class FakeEngine : public VpnEngine {
public:
    FakeEngine(StatusCallback report, SettingsSource settings)
        : report(std::move(report)), settings(std::move(settings)) {}

    ~FakeEngine() override {
        *alive_ = false;
        releaseHanging();
        // A latch wakes its waiters through the event loop, which may never turn again once a
        // test has ended; the probes still asleep are woken now so that they end and are freed.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    // How connect behaves; by default it reports CONNECTING, then CONNECTED, and yields true.
    std::function<QCoro::Task<bool>(FakeEngine&, ServerItem)> onConnect;
    // Set to make disconnect fail after it stopped.
    std::string disconnectError;
    // Set to make disconnect wait, as for a core slow to end, until the test releases it.
    std::shared_ptr<Latch> disconnectGate;

    std::vector<std::string> connected;  // names passed to connect, in order
    int disconnects = 0;
    int inits = 0;
    int cancelledPings = 0;
    bool running = false;

    // Probe behaviour by server name; other servers follow defaultPing.
    std::map<std::string, PingPlan> pingPlans;
    PingPlan defaultPing;
    std::vector<std::string> probed;  // server names, in the order their probes started
    int probesRunning = 0;
    int maxProbesRunning = 0;

    void reportState(ConnectionState state) {
        CoreStatus status;
        status.state = state;
        report(status);
    }

    QCoro::Task<> init() override {
        ++inits;
        co_return;
    }

    QCoro::Task<bool> connectTunnel(ServerItem server, std::string name) override {
        connected.push_back(std::move(name));
        if (onConnect) {
            co_return co_await onConnect(*this, std::move(server));
        }
        reportState(ConnectionState::Connecting);
        running = true;
        reportState(ConnectionState::Connected);
        co_return true;
    }

    QCoro::Task<> disconnectTunnel() override {
        ++disconnects;
        if (disconnectGate) {
            const std::shared_ptr<Latch> gate = disconnectGate;
            co_await *gate;
        }
        if (running) {
            running = false;
            reportState(ConnectionState::Disconnected);
        }
        if (!disconnectError.empty()) {
            throw std::runtime_error(disconnectError);
        }
        co_return;
    }

    QCoro::Task<std::int64_t> ping(ServerItem server) override {
        auto planned = pingPlans.find(server.name);
        const PingPlan plan = planned != pingPlans.end() ? planned->second : defaultPing;
        probed.push_back(server.name);
        maxProbesRunning = std::max(maxProbesRunning, ++probesRunning);
        if (plan.hang) {
            auto stop = std::make_shared<Latch>();
            hanging_.push_back(stop);
            co_await *stop;
            co_return -1;  // whoever released it has counted it as ended
        }
        if (plan.delay.count() > 0) {
            const std::shared_ptr<bool> alive = alive_;
            co_await QCoro::sleepFor(plan.delay);
            if (!*alive) {
                co_return -1;
            }
        }
        --probesRunning;
        if (plan.fail) {
            throw std::runtime_error("probe crashed");
        }
        co_return plan.value;
    }

    // Ends the probes that never answer, as killing their cores would.
    void cancelPings() override {
        ++cancelledPings;
        releaseHanging();
    }

    QCoro::Task<std::string> coreVersion() override {
        // A copy: GCC 12 moves a member named in co_return, as it would a local.
        std::string copy = version;
        co_return copy;
    }
    std::string logs() const override { return logText; }
    std::string logFilePath() const override { return ""; }
    std::string coreLocation() const override { return "fake"; }

    StatusCallback report;
    SettingsSource settings;
    // What coreVersion and logs give.
    std::string version;
    std::string logText;

private:
    void releaseHanging() {
        for (const std::shared_ptr<Latch>& stop : std::exchange(hanging_, {})) {
            --probesRunning;
            stop->release();
        }
    }

    std::vector<std::shared_ptr<Latch>> hanging_;
    // Delayed probes outlive the engine when a test ends early.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvan::testing
