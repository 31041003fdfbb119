#include "services/provider/push_poller.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <string>

#include "async/detach.h"
#include "async/diagnostics.h"
#include "async/latch.h"
#include "core/errors.h"
#include "services/store/store_keys.h"
#include "text/text.h"

namespace zelvan {
namespace {

// A title cut to kMaxTitle characters, the last of them an ellipsis.
std::string shortTitle(const std::string& title) {
    if (title.size() <= PushPoller::kMaxTitle) {
        return title;  // never more characters than bytes
    }
    std::u32string points = text::codePoints(title);
    if (points.size() <= PushPoller::kMaxTitle) {
        return title;
    }
    points.resize(PushPoller::kMaxTitle - 1);
    points.push_back(U'\u2026');
    return text::encodeUtf8(points);
}

// Keeps the kMaxBatch items with the highest ids, in their order; returns the highest id of
// those passed over (0 when none).
std::int64_t keepNewest(std::vector<PushMessage>& messages) {
    if (messages.size() <= PushPoller::kMaxBatch) {
        return 0;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(messages.size());
    for (const PushMessage& message : messages) {
        ids.push_back(message.id);
    }
    const auto cut = ids.end() - PushPoller::kMaxBatch;
    std::nth_element(ids.begin(), cut, ids.end());
    const std::int64_t lowestKept = *cut;
    const std::int64_t passedTop = *std::max_element(ids.begin(), cut);
    std::erase_if(messages,
                  [lowestKept](const PushMessage& message) { return message.id < lowestKept; });
    // Equal ids at the cut: the first of them stay.
    messages.resize(std::min(messages.size(), PushPoller::kMaxBatch));
    debugLine("push: " + std::to_string(ids.size() - messages.size()) +
              " older items of one answer passed over");
    return passedTop;
}

}  // namespace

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
        const QDeadlineTimer round(timing_.quickestRound);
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
        // A platform that answers at once is not asked again at once.
        wait = std::max(
            wait, std::chrono::ceil<std::chrono::milliseconds>(round.remainingTimeAsDuration()));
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
    // What was asked for lies above the id known: anything else was seen before.
    const std::int64_t since = lastPushId_;
    std::erase_if(messages, [since](const PushMessage& message) { return message.id <= since; });
    if (messages.empty()) {
        co_return shown;
    }
    const std::int64_t passedOver = keepNewest(messages);
    QPointer<PushPoller> self(this);
    std::vector<PushMessage> commands;
    std::exception_ptr showFailure;
    std::int64_t firstUnshown = std::numeric_limits<std::int64_t>::max();
    for (PushMessage& message : messages) {
        if (message.command) {
            commands.push_back(std::move(message));
            continue;
        }
        if (message.id <= 0 || shown_.contains(message.id)) {
            continue;  // no id, or shown when its batch came before
        }
        // A named local: GCC 12 destroys a temporary inside a co_await expression twice.
        std::string title = shortTitle(message.title);
        try {
            co_await notifications_.show(message.id, std::move(title), message.body,
                                         message.openUrl);
            shown_.insert(message.id);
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
    lastPushId_ = std::max(lastPushId_, passedOver);
    // Moved-from commands keep their ids.
    for (const PushMessage& message : messages) {
        if (message.id < firstUnshown) {
            lastPushId_ = std::max(lastPushId_, message.id);
        }
    }
    // Ids at or below the last one seen never come again.
    std::erase_if(shown_, [this](std::int64_t id) { return id <= lastPushId_; });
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
