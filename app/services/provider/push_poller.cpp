#include "services/provider/push_poller.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "async/detach.h"
#include "async/diagnostics.h"
#include "async/latch.h"
#include "core/errors.h"
#include "services/store/store_keys.h"
#include "text/text.h"

namespace zelvan {

PushPoller::PushPoller(ProviderPlatform& platform, Notifications& notifications, SecureStore& store,
                       CommandRunner runCommand, Timing timing)
    : platform_(platform),
      notifications_(notifications),
      store_(store),
      runCommand_(std::move(runCommand)),
      timing_(timing) {}

PushPoller::~PushPoller() {
    stop();
}

void PushPoller::stop() {
    stopped_ = true;
    // The loop's pause wakes up, sees the stop and ends instead of sleeping on.
    if (wake_) {
        wake_->release();
    }
}

QCoro::Task<> PushPoller::load() {
    const std::optional<std::string> stored = co_await store_.read(store_keys::kLastPushId);
    lastPushId_ = stored ? text::parseInt(*stored).value_or(0) : 0;
}

void PushPoller::start() {
    if (!running_ && !stopped_) {
        detach(loop(), "push wait: ");
    }
}

QCoro::Task<std::vector<PushMessage>> PushPoller::poll() {
    QPointer<PushPoller> self(this);
    const std::int64_t since = co_await knownPushId();
    if (!self || stopped_) {
        co_return std::vector<PushMessage>{};
    }
    std::vector<PushMessage> messages = co_await platform_.pullPush(since, true);
    if (!self || stopped_) {
        co_return std::vector<PushMessage>{};
    }
    std::vector<PushMessage> shown = co_await handle(std::move(messages));
    co_return shown;
}

QCoro::Task<> PushPoller::pollOnce() {
    QPointer<PushPoller> self(this);
    try {
        co_await poll();
    } catch (...) {
        if (self) {
            debugLine("push: " + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> PushPoller::loop() {
    running_ = true;
    QPointer<PushPoller> self(this);
    int failures = 0;
    while (self && !stopped_) {
        std::chrono::milliseconds wait{0};
        try {
            const std::int64_t since = co_await knownPushId();
            if (!self || stopped_) {
                break;
            }
            std::optional<std::vector<PushMessage>> answer = co_await platform_.waitPush(since);
            if (!self || stopped_) {
                break;
            }
            if (answer) {
                co_await handle(std::move(*answer));
                failures = 0;
            } else {
                // The platform has no long poll: ask now and then instead.
                co_await pollOnce();
                wait = timing_.pollInterval;
            }
        } catch (...) {
            if (!self || stopped_) {
                break;
            }
            debugLine("push wait: " + errorText(std::current_exception()));
            ++failures;
            wait = std::min(timing_.retryStep * failures, timing_.retryLimit);
        }
        if (self && !stopped_ && wait.count() > 0) {
            co_await pause(wait);
        }
    }
    if (self) {
        running_ = false;
    }
}

QCoro::Task<> PushPoller::pause(std::chrono::milliseconds delay) {
    auto wake = std::make_shared<Latch>();
    wake_ = wake;
    QTimer::singleShot(delay, this, [wake] { wake->release(); });
    co_await *wake;
}

QCoro::Task<std::int64_t> PushPoller::knownPushId() {
    QPointer<PushPoller> self(this);
    const std::optional<std::string> stored = co_await store_.read(store_keys::kLastPushId);
    const std::int64_t storedId = stored ? text::parseInt(*stored).value_or(0) : 0;
    if (!self) {
        co_return storedId;
    }
    lastPushId_ = std::max(lastPushId_, storedId);
    co_return lastPushId_;
}

QCoro::Task<std::vector<PushMessage>> PushPoller::handle(std::vector<PushMessage> messages) {
    std::vector<PushMessage> shown;
    if (messages.empty()) {
        co_return shown;
    }
    QPointer<PushPoller> self(this);
    std::vector<PushMessage> commands;
    std::exception_ptr showFailure;
    std::int64_t firstUnshown = std::numeric_limits<std::int64_t>::max();
    for (PushMessage& message : messages) {
        if (message.command) {
            commands.push_back(std::move(message));
            continue;
        }
        if (message.id <= 0) {
            continue;
        }
        try {
            co_await notifications_.show(message.id, message.title, message.body, message.openUrl);
            shown.push_back(message);
        } catch (...) {
            // Shown later: the next poll brings it again. The rest of the batch goes on.
            if (!showFailure) {
                showFailure = std::current_exception();
            }
            firstUnshown = std::min(firstUnshown, message.id);
        }
        if (!self) {
            co_return shown;
        }
    }
    const std::int64_t before = lastPushId_;
    // Moved-from commands keep their ids.
    for (const PushMessage& message : messages) {
        if (message.id < firstUnshown) {
            lastPushId_ = std::max(lastPushId_, message.id);
        }
    }
    // Stored before the commands run, so a command that fails is not run again next time.
    if (lastPushId_ != before) {
        co_await store_.write(store_keys::kLastPushId, std::to_string(lastPushId_));
    }
    for (PushMessage& command : commands) {
        if (!self || stopped_) {
            co_return shown;
        }
        // A batch brought again after a message could not be shown runs no command twice.
        if (!ranCommands_.insert(command.id).second) {
            continue;
        }
        co_await runCommand_(std::move(command));
    }
    if (showFailure) {
        std::rethrow_exception(showFailure);
    }
    co_return shown;
}

}  // namespace zelvan
