#pragma once
// An engine for controller tests: records every call and reports what the test chooses.

#include <QCoro/QCoroTask>
#include <functional>
#include <string>
#include <vector>

#include "services/vpn_engine.h"

namespace zelvan::testing {

class FakeEngine : public VpnEngine {
public:
    FakeEngine(StatusCallback report, SettingsSource settings)
        : report(std::move(report)), settings(std::move(settings)) {}

    // How connect behaves; by default it reports CONNECTING, then CONNECTED, and yields true.
    std::function<QCoro::Task<bool>(FakeEngine&, ServerItem)> onConnect;
    // Set to make disconnect fail after it stopped.
    std::string disconnectError;

    std::vector<std::string> connected;  // names passed to connect, in order
    int disconnects = 0;
    int inits = 0;
    int cancelledPings = 0;
    bool running = false;

    void reportState(const char* state) {
        CoreStatus status;
        status.state = state;
        report(status);
    }

    QCoro::Task<> init() override {
        ++inits;
        co_return;
    }

    QCoro::Task<bool> connect(ServerItem server, std::string name) override {
        connected.push_back(std::move(name));
        if (onConnect) {
            co_return co_await onConnect(*this, std::move(server));
        }
        reportState(CoreStatus::kConnecting);
        running = true;
        reportState(CoreStatus::kConnected);
        co_return true;
    }

    QCoro::Task<> disconnect() override {
        ++disconnects;
        if (running) {
            running = false;
            reportState(CoreStatus::kDisconnected);
        }
        if (!disconnectError.empty()) {
            throw std::runtime_error(disconnectError);
        }
        co_return;
    }

    QCoro::Task<std::int64_t> ping(ServerItem) override { co_return -1; }

    void cancelPings() override { ++cancelledPings; }

    StatusCallback report;
    SettingsSource settings;
};

}  // namespace zelvan::testing
