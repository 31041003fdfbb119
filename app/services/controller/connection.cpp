/*
 * Drives the VPN tunnel by feeding events to a state machine and carrying out the effect it
 * returns: apply() moves the state, follow() does the engine work, and that work reports back as
 * another event. Requests can overlap, and those that must see a transition end wait in settled().
 * With lockdown on, the traffic block goes up before the core starts, and endBlock() takes it away
 * once the state is Disconnected. The coroutines can outlive the object, so they check a QPointer
 * after an await before touching members again.
 */
#include "services/controller/connection.h"

#include <QPointer>

#include "async/detach.h"
#include "core/errors.h"
#include "core/lang.h"

namespace zelvan {
namespace {

// Error counts as settled just as Connected and Disconnected do: waiters need the end of a
// transition, not its success.
bool settledState(const TunnelState& state) {
    return !std::holds_alternative<tunnel::Connecting>(state) &&
           !std::holds_alternative<tunnel::Disconnecting>(state);
}

}  // namespace

Connection::Connection(EngineFactory engineFactory, VpnEngine::SettingsSource settings,
                       TargetSource target, LockdownControl lockdown, QObject* parent)
    : Tunnel(parent),
      engineFactory_(std::move(engineFactory)),
      settings_(std::move(settings)),
      target_(std::move(target)),
      lockdown_(std::move(lockdown)) {}

Connection::~Connection() {
    // Requests waiting for the state to settle wake up, see that the connection is gone and end.
    for (const std::shared_ptr<Latch>& waiter : std::exchange(settleWaiters_, {})) {
        waiter->release();
    }
}

// Callers must expect a throw: startCore() and stopCore() call this inside their try blocks, so a
// missing factory ends up as a failed start or stop.
VpnEngine& Connection::engine() {
    if (!engine_) {
        if (!engineFactory_) {
            throw MessageError(zelvan::tr("Ядро VPN недоступно", "The VPN core is not available"));
        }
        engine_ =
            engineFactory_([this](const CoreStatus& status) { onEngineStatus(status); }, settings_);
    }
    return *engine_;
}

// An event that leaves the state equal wakes nobody and emits nothing. The effect is returned
// either way, but its work happens only when the caller hands it to follow().
TunnelEffect Connection::apply(const TunnelEvent& event) {
    const TunnelState before = machine_.state();
    const TunnelEffect effect = machine_.apply(event);
    if (machine_.state() == before) {
        return effect;
    }
    // Cleared before stateChanged goes out, so a listener to that signal does not read the ended
    // core's figures beside the new state.
    if (!std::holds_alternative<tunnel::Connected>(machine_.state()) && traffic_ != CoreStatus{}) {
        traffic_ = CoreStatus{};
        emit trafficChanged();
    }
    // The list is emptied first, so a waiter that queues a new latch while this loop runs does not
    // alter the vector being walked.
    for (const std::shared_ptr<Latch>& waiter : std::exchange(settleWaiters_, {})) {
        waiter->release();
    }
    emit stateChanged();
    return effect;
}

QCoro::Task<> Connection::follow(TunnelEffect effect, std::optional<Target> target) {
    switch (effect) {
        case TunnelEffect::StartCore: {
            // The machine asks for a start only from a connect, which brings its target.
            const auto* connecting = std::get_if<tunnel::Connecting>(&machine_.state());
            // The attempt number is copied into startCore(), because the state this pointer looks
            // into can be replaced while the start is awaiting.
            if (target && connecting != nullptr) {
                co_await startCore(std::move(*target), connecting->attempt);
            }
            break;
        }
        case TunnelEffect::StopCore:
            co_await stopCore();
            break;
        case TunnelEffect::ConnectAgain:
            // Started apart, so a disconnect whose stop a later connect turned into a
            // reconnect returns when its stop is done.
            detach(connectSelected(), "reconnect: ");
            break;
        case TunnelEffect::None:
            break;
    }
}

QCoro::Task<Outcome> Connection::connectTunnel() {
    QPointer<Connection> self(this);
    std::optional<Target> target = target_();
    if (!target) {
        co_return Outcome::failed(
            zelvan::tr("Сначала добавьте подписку", "Add a subscription first"));
    }
    if (beforeConnect) {
        beforeConnect();
    }
    const bool expired = target->expired;
    // If the machine wants nothing done, follow() does nothing and this call waits in settled(),
    // sharing the result of any transition under way.
    const TunnelEffect effect = apply(tunnel_event::Connect{target->label});
    co_await follow(effect, std::move(target));
    if (self) {
        // follow() can return early, when startCore() finds its attempt replaced, so the state may
        // still be in transition here.
        co_await settled();
    }
    if (!self) {
        co_return Outcome::failed("");
    }
    if (const auto* error = std::get_if<tunnel::Error>(&state())) {
        co_return Outcome::failed(error->failure.cause);
    }
    if (!std::holds_alternative<tunnel::Connected>(state())) {
        co_return Outcome::failed(
            zelvan::tr("Подключение отменено", "The connection was cancelled"));
    }
    // A warning only: the seller may still let the connection through.
    if (expired) {
        co_return Outcome::doneWithWarning(
            zelvan::tr("Подписка закончилась — продлите её",
                       "Your subscription has expired — please renew it"));
    }
    co_return Outcome::done();
}

QCoro::Task<> Connection::startCore(Target target, std::uint64_t attempt) {
    QPointer<Connection> self(this);
    // The block comes before the core: nothing may leave while it starts, and it stays through
    // reconnects and a core that ends by itself.
    const std::optional<std::string> blockFailed = co_await blockFor(target.server);
    if (!self) {
        co_return;
    }
    // The state is read afresh after the wait. Suppose this start is attempt 4 and the user
    // disconnected and connected again meanwhile: the state is Connecting with attempt 5, 4
    // differs from 5, and the older start ends without touching the engine.
    const auto* connecting = std::get_if<tunnel::Connecting>(&machine_.state());
    if (connecting == nullptr || connecting->attempt != attempt) {
        co_return;  // the user moved on while the block was set
    }
    // A block that was asked for but could not be set ends the attempt before engine() is called,
    // so the core does not start without it.
    if (blockFailed) {
        apply(tunnel_event::StartFailed{attempt, {TunnelFailureKind::StartFailed, *blockFailed}});
        co_return;
    }
    try {
        const bool allowed =
            co_await engine().connectTunnel(std::move(target.server), std::move(target.label));
        if (!self) {
            co_return;
        }
        if (allowed) {
            apply(tunnel_event::Started{attempt, std::chrono::system_clock::now()});
        } else {
            apply(tunnel_event::StartFailed{
                attempt,
                {TunnelFailureKind::PermissionDenied,
                 zelvan::tr("Разрешите приложению создать VPN-подключение",
                            "Allow the app to create a VPN connection")}});
        }
    } catch (...) {
        if (!self) {
            co_return;
        }
        const std::string reason = errorText(std::current_exception());
        apply(tunnel_event::StartFailed{
            attempt,
            {TunnelFailureKind::StartFailed,
             zelvan::tr("Не удалось подключиться: ", "Could not connect: ") + reason}});
    }
}

QCoro::Task<Outcome> Connection::disconnectTunnel() {
    QPointer<Connection> self(this);
    const TunnelEffect effect = apply(tunnel_event::Disconnect{});
    if (effect == TunnelEffect::StopCore) {
        // Cleared so that a failure kept from an earlier stop, such as a reconnect's, is not
        // reported as this one's.
        stopFailure_ = nullptr;
        co_await follow(effect);
    } else {
        // A stop already under way: this request returns with it.
        co_await settled();
    }
    if (!self) {
        co_return Outcome::done();
    }
    // Comes after the stop has finished, so the block still holds while the core is going down.
    const std::optional<std::string> unblockFailed = co_await endBlock();
    if (!self) {
        co_return Outcome::done();
    }
    if (unblockFailed) {
        co_return Outcome::failed(*unblockFailed);
    }
    // Taking the failure out leaves null behind, so when two disconnects waited for the same stop,
    // only the first to get here reports it.
    if (const std::exception_ptr failure = std::exchange(stopFailure_, nullptr)) {
        co_return Outcome::failed(zelvan::tr("Не удалось отключиться: ", "Could not disconnect: ") +
                                  errorText(failure));
    }
    co_return Outcome::done();
}

QCoro::Task<> Connection::stopCore() {
    QPointer<Connection> self(this);
    std::exception_ptr failure;
    try {
        co_await engine().disconnectTunnel();
    } catch (...) {
        // Kept rather than passed on: StopFinished has to be applied either way, or the state
        // would stay Disconnecting and the waiters in settled() would not return.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Written before apply() wakes the waiters, because a disconnect waiting in settled() reads it
    // next. A stop without an error writes null.
    stopFailure_ = failure;
    const TunnelEffect next = apply(tunnel_event::StopFinished{});
    co_await follow(next);
}

QCoro::Task<> Connection::settled() {
    QPointer<Connection> self(this);
    // One wake-up is not enough: a change from Disconnecting to Connecting releases the latch too,
    // and the loop then waits on a new one.
    while (self && !settledState(machine_.state())) {
        const auto waiter = std::make_shared<Latch>();
        settleWaiters_.push_back(waiter);
        co_await *waiter;
    }
}

QCoro::Task<> Connection::connectSelected() {
    // Asked for anew, so a selection changed while the old core was stopping takes effect.
    std::optional<Target> target = target_();
    if (!target) {
        co_return;  // nothing is selected any more: the tunnel stays down
    }
    if (beforeConnect) {
        beforeConnect();
    }
    // Hoisted: GCC 12 mishandles a temporary event inside the awaited call.
    const TunnelEffect effect = apply(tunnel_event::Connect{target->label});
    co_await follow(effect, std::move(target));
}

QCoro::Task<> Connection::reconnect() {
    QPointer<Connection> self(this);
    const TunnelEffect effect = apply(tunnel_event::Reconnect{});
    if (effect == TunnelEffect::None) {
        co_return;
    }
    // After a stop this returns while the new connect runs detached; settled() below covers that
    // second half.
    co_await follow(effect);
    if (self) {
        co_await settled();
    }
}

QCoro::Task<Outcome> Connection::toggle() {
    if (tunnelActive(state())) {
        co_return co_await disconnectTunnel();
    }
    co_return co_await connectTunnel();
}

QCoro::Task<> Connection::quit() {
    QPointer<Connection> self(this);
    const TunnelEffect effect = apply(tunnel_event::Quit{});
    co_await follow(effect);
    // endBlock() leaves the block alone unless the state is Disconnected, so the last transition
    // has to end first.
    if (self) {
        co_await settled();
    }
    if (self) {
        co_await endBlock();
    }
}

QCoro::Task<std::optional<std::string>> Connection::blockFor(ServerItem server) {
    QPointer<Connection> self(this);
    const AppSettings settings = settings_();
    if (!settings.lockdown) {
        // Turned off since the last connect: what that connect blocked goes.
        co_return co_await removeBlock();
    }
    if (!lockdown_.available()) {
        co_return zelvan::tr("Блокировка трафика вне VPN недоступна",
                             "Blocking traffic outside the VPN is not available");
    }
    LockdownRequest request;
    request.action = LockdownRequest::Action::On;
    request.allowLan = settings.allowLan;
    request.servers = co_await serverAddresses(std::move(server));
    // This nullopt does not mean success: startCore() checks its own pointer before it reads the
    // result.
    if (!self) {
        co_return std::nullopt;
    }
    if (request.servers.empty()) {
        co_return zelvan::tr("Не удалось узнать адрес сервера",
                             "Could not find the server's address");
    }
    // Set before the wait, not after success: a request that fails or is still running may have
    // put something in place, and removeBlock() does nothing while this is false.
    blockMayBeOn_ = true;
    std::optional<std::string> failed = co_await lockdown_.apply(std::move(request));
    if (self && !failed) {
        setBlockLeftBehind(false);
    }
    co_return failed;
}

QCoro::Task<std::optional<std::string>> Connection::endBlock() {
    // A disconnect whose stop turned into a reconnect keeps the block.
    if (!std::holds_alternative<tunnel::Disconnected>(machine_.state())) {
        co_return std::nullopt;
    }
    co_return co_await removeBlock();
}

QCoro::Task<std::optional<std::string>> Connection::removeBlock() {
    if (!blockMayBeOn_ || !lockdown_.available()) {
        co_return std::nullopt;
    }
    QPointer<Connection> self(this);
    std::optional<std::string> failed = co_await lockdown_.apply(LockdownRequest{});
    // After a failure the flag stays true, so a later disconnect, or a connect with the setting
    // off, tries again.
    if (self && !failed) {
        blockMayBeOn_ = false;
        setBlockLeftBehind(false);
    }
    co_return failed;
}

QCoro::Task<Outcome> Connection::unblock() {
    const std::optional<std::string> failed = co_await endBlock();
    if (failed) {
        co_return Outcome::failed(*failed);
    }
    co_return Outcome::done();
}

QCoro::Task<> Connection::findBlockLeftBehind() {
    if (!lockdown_.available()) {
        co_return;
    }
    QPointer<Connection> self(this);
    const std::optional<bool> found = co_await lockdown_.inPlace();
    // The state is checked after the wait because a connect begun meanwhile may have set the block
    // itself, and that one must not be offered as a leftover. An unknown answer counts as no
    // block.
    if (self && found.value_or(false) &&
        std::holds_alternative<tunnel::Disconnected>(machine_.state()) && !blockMayBeOn_) {
        blockMayBeOn_ = true;
        setBlockLeftBehind(true);
    }
}

void Connection::setBlockLeftBehind(bool left) {
    if (blockLeftBehind_ != left) {
        blockLeftBehind_ = left;
        emit blockLeftBehindChanged();
    }
}

void Connection::onEngineStatus(const CoreStatus& status) {
    // Reports of a core being started or stopped say nothing the request's own outcome does not.
    if (!std::holds_alternative<tunnel::Connected>(machine_.state())) {
        return;
    }
    if (status.state == ConnectionState::Connected) {
        if (traffic_ != status) {
            traffic_ = status;
            emit trafficChanged();
        }
        return;
    }
    // The core ended without being asked. With an endReason of "timeout" the cause reads "The VPN
    // core stopped: timeout". Nothing here touches the block.
    if (status.state == ConnectionState::Disconnected) {
        std::string cause = zelvan::tr("Ядро VPN остановилось", "The VPN core stopped");
        if (!status.endReason.empty()) {
            cause += ": " + status.endReason;
        }
        apply(tunnel_event::CoreEnded{{TunnelFailureKind::CoreExited, std::move(cause)}});
    }
}

}  // namespace zelvan
