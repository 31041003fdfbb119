#pragma once
// A fixed number of slots for coroutines; a waiter gets a slot in the order it asked.

#include <QCoro/QCoroTask>
#include <deque>
#include <memory>

#include "async/latch.h"

namespace zelvan {

class Semaphore {
public:
    // (Not named "slots": Qt defines that word away.)
    explicit Semaphore(int count) : free_(count) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    // Wakes every waiter: each must check, after its wait, that what it waited for still exists.
    ~Semaphore();

    // Returns once the caller holds a slot: at once when one is free, else when a holder passes
    // its slot on.
    QCoro::Task<> acquire();
    // Gives a slot back; the longest waiter gets it straight away.
    void release();

    int available() const { return free_; }
    std::size_t waiting() const { return waiters_.size(); }

private:
    int free_;
    std::deque<std::shared_ptr<Latch>> waiters_;
};

}  // namespace zelvan
