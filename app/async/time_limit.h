#pragma once
// Awaiting work with a time limit, without cancelling it.

#include <QCoro/QCoroTask>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "async/latch.h"

namespace zelvan {

namespace time_limit_detail {

// The first of the work's end and the limit; whichever comes second changes nothing.
template <typename T>
struct Race {
    std::optional<T> value;
    std::exception_ptr failure;
    bool settled = false;
    Latch done;

    void settle() {
        if (!settled) {
            settled = true;
            done.release();
        }
    }
};

template <typename T>
QCoro::Task<> runInto(std::shared_ptr<Race<T>> race, QCoro::Task<T> work) {
    try {
        T value = co_await std::move(work);
        if (!race->settled) {
            race->value = std::move(value);
        }
    } catch (...) {
        if (!race->settled) {
            race->failure = std::current_exception();
        }
    }
    race->settle();
}

}  // namespace time_limit_detail

// The work's result, or absent when `limit` passes first. The work is not stopped by the limit: it
// runs on to its end and its result is dropped. A failure of the work before the limit is thrown
// here.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(QCoro::Task<T> work, std::chrono::milliseconds limit) {
    using time_limit_detail::Race;
    const auto race = std::make_shared<Race<T>>();
    // Runs on by itself, holding the race until it ends.
    [[maybe_unused]] QCoro::Task<> running = time_limit_detail::runInto(race, std::move(work));
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [race] { race->settle(); });
    timer.start(limit);
    co_await race->done;
    if (race->failure) {
        std::rethrow_exception(race->failure);
    }
    co_return std::move(race->value);
}

}  // namespace zelvan
