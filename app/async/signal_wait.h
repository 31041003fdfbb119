#pragma once
// Awaiting a Qt signal with a time limit.
//
// QCoro's own signal awaiter with a time-out can resume a coroutine that is already gone when the
// signal and the time-out arrive close together; this one settles exactly once and stays alive
// until the waiting coroutine has resumed.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace zelvan {

class SignalWait : public QObject {
    Q_OBJECT

public:
    // True when `signal` of `sender` came within `limit`, false when the time ran out first.
    template <typename Sender, typename Signal>
    static QCoro::Task<bool> wait(Sender* sender, Signal signal, std::chrono::milliseconds limit) {
        const auto waiter = std::make_shared<SignalWait>();
        SignalWait* const w = waiter.get();
        QObject::connect(sender, signal, w, [w] { w->settle(true); });
        QTimer::singleShot(limit, w, [w] { w->settle(false); });
        co_await qCoro(w, &SignalWait::settled);
        co_return waiter->result_;
    }

signals:
    void settled();

private:
    void settle(bool result) {
        if (done_) {
            return;
        }
        done_ = true;
        result_ = result;
        emit settled();
    }

    bool done_ = false;
    bool result_ = false;
};

}  // namespace zelvan
