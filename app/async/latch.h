#pragma once
// A one-time event that coroutines wait for: a released latch lets every waiter go on.

#include <QCoro/QCoroTask>
#include <coroutine>
#include <vector>

namespace zelvan {

class Latch {
public:
    Latch() = default;
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    bool released() const { return released_; }

    // Wakes every waiter through the event loop, never from inside the caller: a chain of
    // releases (one waiter releasing the next) then cannot grow the stack. Later calls do
    // nothing. A waiter still asleep when the application ends is never woken.
    void release();

    struct Awaiter {
        Latch& latch;
        bool await_ready() const noexcept { return latch.released_; }
        void await_suspend(std::coroutine_handle<> waiter) { latch.waiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    // The latch must outlive its waiters' wait: keep it in a shared_ptr the waiter holds.
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    bool released_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace zelvan
