#include "services/controller/connection.h"

#include <QPointer>

#include "core/errors.h"
#include "core/lang.h"

namespace zelvan {

Connection::Connection(EngineFactory engineFactory, VpnEngine::SettingsSource settings,
                       TargetSource target, QObject* parent)
    : QObject(parent),
      engineFactory_(std::move(engineFactory)),
      settings_(std::move(settings)),
      target_(std::move(target)) {}

Connection::~Connection() {
    // Connects waiting for a stop wake up, see that the connection is gone and end.
    for (const std::shared_ptr<Latch>& waiter : std::exchange(stopWaiters_, {})) {
        waiter->release();
    }
}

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

QCoro::Task<> Connection::connectTunnel() {
    co_await connectFor(machine_.requestConnect());
}

QCoro::Task<> Connection::connectFor(ConnectionStateMachine::Ticket ticket) {
    QPointer<Connection> self(this);
    if (beforeConnect) {
        beforeConnect();
    }
    co_await stopsSettled();
    if (!self || !machine_.isCurrent(ticket)) {
        co_return;
    }
    std::optional<Target> target = target_();
    if (!target) {
        emit message(zelvan::tr("Сначала добавьте подписку", "Add a subscription first"), false);
        co_return;
    }
    if (target->expired) {
        // A warning only: the seller may still let the connection through.
        emit message(zelvan::tr("Подписка закончилась — продлите её",
                                "Your subscription has expired — please renew it"),
                     false);
    }
    try {
        const bool allowed =
            co_await engine().connectTunnel(std::move(target->server), std::move(target->label));
        if (!self || !machine_.isCurrent(ticket)) {
            co_return;  // the user asked for something else meanwhile; that request reports
        }
        if (!allowed) {
            emit message(zelvan::tr("Разрешите приложению создать VPN-подключение",
                                    "Allow the app to create a VPN connection"),
                         false);
        }
    } catch (...) {
        if (!self || !machine_.isCurrent(ticket)) {
            co_return;
        }
        const std::string reason = errorText(std::current_exception());
        emit message(zelvan::tr("Не удалось подключиться: ", "Could not connect: ") + reason,
                     false);
    }
}

QCoro::Task<> Connection::disconnectTunnel() {
    machine_.requestDisconnect();
    co_await stopEngine();
}

QCoro::Task<> Connection::stopEngine() {
    QPointer<Connection> self(this);
    std::exception_ptr failure;
    ++stopsUnderWay_;
    try {
        co_await engine().disconnectTunnel();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (--stopsUnderWay_ == 0) {
        for (const std::shared_ptr<Latch>& waiter : std::exchange(stopWaiters_, {})) {
            waiter->release();
        }
    }
    machine_.stopped();
    status_ = CoreStatus{};
    emit statusChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> Connection::stopsSettled() {
    QPointer<Connection> self(this);
    while (self && stopsUnderWay_ > 0) {
        const auto waiter = std::make_shared<Latch>();
        stopWaiters_.push_back(waiter);
        co_await *waiter;
    }
}

QCoro::Task<> Connection::reconnect() {
    QPointer<Connection> self(this);
    const ConnectionStateMachine::Ticket ticket = machine_.requestReconnect();
    co_await stopEngine();
    // A disconnect (or another connect) given while the old core stopped has the last word.
    if (!self || !machine_.isCurrent(ticket)) {
        co_return;
    }
    co_await connectFor(ticket);
}

QCoro::Task<> Connection::toggle() {
    if (status_.active()) {
        co_await disconnectTunnel();
    } else {
        co_await connectTunnel();
    }
}

void Connection::onEngineStatus(const CoreStatus& status) {
    if (!machine_.accept(status.state)) {
        return;
    }
    status_ = status;
    emit statusChanged();
}

}  // namespace zelvan
