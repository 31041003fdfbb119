#pragma once
// Runs a coroutine to its end on a nested event loop, for tests.

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

namespace zelvan::testing {

// QCoro::waitFor never returns when the task throws, so the failure is caught inside and
// thrown again here.
template <typename T>
T runTask(QCoro::Task<T> task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                failure = std::current_exception();
            }
        }());
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<T> result;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                result.emplace(co_await std::move(task));
            } catch (...) {
                failure = std::current_exception();
            }
        }());
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(*result);
    }
}

}  // namespace zelvan::testing
