#pragma once
// The tunnel's one owner: the engine, the status it reports and the user's requests. Connecting,
// disconnecting and reconnecting all go through here, so the user's last request decides.

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/latch.h"
#include "core/connection/connection_state_machine.h"
#include "models/core_status.h"
#include "services/engine/vpn_engine.h"

namespace zelvan {

class Connection : public QObject {
    Q_OBJECT

public:
    // What a connect goes through: the server, a label for the engine's log and whether its
    // subscription has run out.
    struct Target {
        ServerItem server;
        std::string label;
        bool expired = false;
    };
    // The selected server at the moment of the call; absent when there is none.
    using TargetSource = std::function<std::optional<Target>()>;

    Connection(EngineFactory engineFactory, VpnEngine::SettingsSource settings, TargetSource target,
               QObject* parent = nullptr);
    ~Connection() override;

    // The engine, made on first use. Throws MessageError when there is none.
    VpnEngine& engine();
    // Whether there is an engine to connect and measure with.
    bool hasEngine() const { return engine_ != nullptr || static_cast<bool>(engineFactory_); }
    // The engine when it has been made; null otherwise.
    VpnEngine* engineIfMade() const { return engine_.get(); }

    const CoreStatus& status() const { return status_; }

    // Connects the selected server. Runs `beforeConnect` first (the latency runs make way).
    QCoro::Task<> connectTunnel();
    // Stops the tunnel; the status is "disconnected" afterwards even when stopping failed, and
    // the failure is passed on.
    QCoro::Task<> disconnectTunnel();
    // The selected server takes over from the running tunnel. Does nothing further when the
    // user asked for something else while the old core was stopping.
    QCoro::Task<> reconnect();
    // Disconnects when connected or connecting, connects otherwise.
    QCoro::Task<> toggle();

    // Called before every connect.
    std::function<void()> beforeConnect;

    // The engine's status callback.
    void onEngineStatus(const CoreStatus& status);

signals:
    void statusChanged();
    // A user message: ok for a success, false for a failure.
    void message(const std::string& text, bool ok);

private:
    QCoro::Task<> connectFor(ConnectionStateMachine::Ticket ticket);
    QCoro::Task<> stopEngine();
    // Returns once no stop is under way: a connect must not start a core that a stop begun
    // earlier would then end.
    QCoro::Task<> stopsSettled();

    EngineFactory engineFactory_;
    VpnEngine::SettingsSource settings_;
    TargetSource target_;
    std::unique_ptr<VpnEngine> engine_;
    ConnectionStateMachine machine_;
    CoreStatus status_;
    int stopsUnderWay_ = 0;
    std::vector<std::shared_ptr<Latch>> stopWaiters_;
};

}  // namespace zelvan
