#pragma once
// Going on from the event loop rather than from inside whatever resumed the caller.

#include <coroutine>

namespace zelvan {

// `co_await NextLoopTurn{}` resumes the caller from the event loop, once everything on the
// stack now has returned. A coroutine resumed inside an object's signal (a network reply's
// "finished") awaits it before it destroys that object or its owner.
struct NextLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) const;
    void await_resume() const noexcept {}
};

}  // namespace zelvan
