#pragma once
// Starting work without waiting for it.

#include <QCoro/QCoroTask>
#include <string>

namespace zelvan {

// Runs `task` to its end without anyone awaiting it. A failure is written to the debug output as
// one line, `prefix` followed by the error's text; it never reaches the event loop.
void detach(QCoro::Task<> task, std::string prefix);

// The same for work whose result nobody waits for (an outcome the state also shows, say).
template <typename T>
void detach(QCoro::Task<T> task, std::string prefix) {
    auto dropResult = [](QCoro::Task<T> work) -> QCoro::Task<> { co_await std::move(work); };
    detach(dropResult(std::move(task)), std::move(prefix));
}

}  // namespace zelvan
