/*
 * Keeps the first answer and signals it to waiters; later waits skip the signal and return it.
 */
#include "async/one_shot.h"

#include <QPointer>

#include "async/signal_wait.h"

namespace zelvan {

void OneShot::give(bool value) {
    if (result_) {
        return;
    }
    result_ = value;
    emit given();
}

QCoro::Task<bool> OneShot::wait(std::chrono::milliseconds limit) {
    if (!result_) {
        QPointer<OneShot> self(this);
        co_await SignalWait::wait(this, &OneShot::given, limit);
        // The object may have been destroyed during the wait, and result_ with it.
        if (!self) {
            co_return false;
        }
    }
    co_return result_.value_or(false);
}

}  // namespace zelvan
