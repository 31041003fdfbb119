#include "async/semaphore.h"

namespace zelvan {

Semaphore::~Semaphore() {
    for (const std::shared_ptr<Latch>& waiter : std::exchange(waiters_, {})) {
        waiter->release();
    }
}

QCoro::Task<> Semaphore::acquire() {
    if (free_ >= 1) {
        --free_;
        co_return;
    }
    // The waiter keeps its latch: the semaphore may be gone when the latch wakes it.
    const auto waiter = std::make_shared<Latch>();
    waiters_.push_back(waiter);
    co_await *waiter;
}

void Semaphore::release() {
    if (!waiters_.empty()) {
        std::shared_ptr<Latch> next = std::move(waiters_.front());
        waiters_.pop_front();
        next->release();
    } else {
        ++free_;
    }
}

}  // namespace zelvan
