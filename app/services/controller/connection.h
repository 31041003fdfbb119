#pragma once
// The tunnel's one owner: the engine, the tunnel's state and the traffic it reports. Connecting,
// disconnecting, reconnecting and quitting all go through here and through one transition
// function (TunnelMachine), so the user's last request decides and a failure stays in the
// state until the user acts.

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/latch.h"
#include "core/connection/tunnel_machine.h"
#include "core/outcome.h"
#include "models/core_status.h"
#include "services/controller/lockdown_control.h"
#include "services/controller/tunnel.h"
#include "services/engine/vpn_engine.h"

namespace zelvan {

class Connection final : public Tunnel {
    Q_OBJECT

public:
    // What a connect goes through: the server, a label for the user and the engine's log, and
    // whether its subscription has run out.
    struct Target {
        ServerItem server;
        std::string label;
        bool expired = false;
    };
    // The selected server at the moment of the call; absent when there is none.
    using TargetSource = std::function<std::optional<Target>()>;

    // `lockdown` keeps the block of "Block traffic outside the VPN"; without one the setting
    // cannot be honoured and a connect that asks for it fails.
    Connection(EngineFactory engineFactory, VpnEngine::SettingsSource settings, TargetSource target,
               LockdownControl lockdown = {}, QObject* parent = nullptr);
    ~Connection() override;

    // The engine, made on first use. Throws MessageError when there is none.
    VpnEngine& engine();
    // Whether there is an engine to connect and measure with.
    bool hasEngine() const { return engine_ != nullptr || static_cast<bool>(engineFactory_); }
    // The engine when it has been made; null otherwise.
    VpnEngine* engineIfMade() const { return engine_.get(); }

    const TunnelState& state() const override { return machine_.state(); }
    // As the engine last reported it.
    const CoreStatus& traffic() const override { return traffic_; }

    // Connects the selected server (or retries after an error) and returns once the attempt
    // has settled: done when connected (with a warning for an expired subscription), else why
    // not. Runs `beforeConnect` first (the latency runs make way).
    QCoro::Task<Outcome> connectTunnel() override;
    // Stops the tunnel, or dismisses an error. The state is Disconnected afterwards even when
    // stopping failed; the failure is the outcome.
    QCoro::Task<Outcome> disconnectTunnel() override;
    // A running tunnel starts again with the selected server and the current settings. Does
    // nothing when none runs, and yields to a disconnect given while the old core stops.
    QCoro::Task<> reconnect();
    // Disconnects when connected or connecting, connects otherwise.
    QCoro::Task<Outcome> toggle() override;
    // The tunnel goes for good: nothing may start it again.
    QCoro::Task<> quit() override;
    bool blockLeftBehind() const override { return blockLeftBehind_; }
    QCoro::Task<Outcome> unblock() override;
    // Looks for a block left by a run that ended without disconnecting (it crashed); found
    // while no tunnel runs, it is offered through blockLeftBehind().
    QCoro::Task<> findBlockLeftBehind();

    // Called before every connect.
    std::function<void()> beforeConnect;

    // The engine's status callback.
    void onEngineStatus(const CoreStatus& status);

private:
    // Moves the state; tells the listeners when it changed.
    TunnelEffect apply(const TunnelEvent& event);
    // Carries out what an event asked of the engine.
    QCoro::Task<> follow(TunnelEffect effect, std::optional<Target> target = std::nullopt);
    // Starts the core for the present attempt.
    QCoro::Task<> startCore(Target target, std::uint64_t attempt);
    // Stops the core, then lets the state move on; keeps a failure for whoever asked.
    QCoro::Task<> stopCore();
    // Returns once the state is neither Connecting nor Disconnecting.
    QCoro::Task<> settled();
    // Connects the selected server after a reconnect's stop.
    QCoro::Task<> connectSelected();
    // Puts the block in place for `server` when the settings ask for it, else takes away one
    // still there. Why it failed, nullopt when done.
    QCoro::Task<std::optional<std::string>> blockFor(ServerItem server);
    // Takes the block away after the user's disconnect or quit, when there is one.
    QCoro::Task<std::optional<std::string>> endBlock();
    QCoro::Task<std::optional<std::string>> removeBlock();
    void setBlockLeftBehind(bool left);

    EngineFactory engineFactory_;
    VpnEngine::SettingsSource settings_;
    TargetSource target_;
    std::unique_ptr<VpnEngine> engine_;
    TunnelMachine machine_;
    CoreStatus traffic_;
    // Why the last stop failed, for the disconnect that asked for it.
    std::exception_ptr stopFailure_;
    std::vector<std::shared_ptr<Latch>> settleWaiters_;
    LockdownControl lockdown_;
    // A block of ours may be in place: set by this run, or found from an earlier one.
    bool blockMayBeOn_ = false;
    bool blockLeftBehind_ = false;
};

}  // namespace zelvan
