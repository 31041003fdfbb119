// Push messages from the provider platform: shown as notifications, or commands for the
// controller.

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "async/diagnostics.h"
#include "async/latch.h"
#include "core/errors.h"
#include "services/controller/app_controller.h"
#include "text/text.h"

namespace zelvan {
namespace {

// The configuration text by which a server is recognised after a refresh.
std::optional<std::string> configText(const ServerItem* server) {
    if (server == nullptr) {
        return std::nullopt;
    }
    return server->link ? server->link : server->json;
}

}  // namespace

QCoro::Task<> AppController::pollPush() {
    if (!api_) {
        co_return;
    }
    QPointer<AppController> self(this);
    try {
        const std::int64_t since = co_await knownPushId();
        if (!self || !api_) {
            co_return;
        }
        std::vector<PushMessage> messages = co_await api_->pullPush(since, true);
        if (!self || disposed_) {
            co_return;
        }
        co_await showPushes(std::move(messages));
    } catch (...) {
        if (self) {
            debugLine("push: " + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> AppController::pushLoop() {
    if (pushLoopRunning_ || !api_) {
        co_return;
    }
    pushLoopRunning_ = true;
    QPointer<AppController> self(this);
    int failures = 0;
    while (!disposed_) {
        std::chrono::milliseconds pause{0};
        try {
            const std::int64_t since = co_await knownPushId();
            if (!self || disposed_) {
                break;
            }
            std::optional<std::vector<PushMessage>> answer = co_await api_->waitPush(since);
            if (!self || disposed_) {
                break;
            }
            if (answer) {
                co_await showPushes(std::move(*answer));
                failures = 0;
            } else {
                // The platform has no long poll: ask now and then instead.
                co_await pollPush();
                pause = options_.pushPollInterval;
            }
        } catch (...) {
            if (!self || disposed_) {
                break;
            }
            debugLine("push wait: " + errorText(std::current_exception()));
            ++failures;
            pause = std::min(options_.pushRetryStep * failures, options_.pushRetryLimit);
        }
        if (!self || disposed_) {
            break;
        }
        if (pause.count() > 0) {
            co_await pushPause(pause);
            if (!self) {
                break;
            }
        }
    }
    if (self) {
        pushLoopRunning_ = false;
    }
}

QCoro::Task<> AppController::pushPause(std::chrono::milliseconds delay) {
    auto wake = std::make_shared<Latch>();
    pushWake_ = wake;
    QTimer::singleShot(delay, this, [wake] { wake->release(); });
    co_await *wake;
}

QCoro::Task<std::int64_t> AppController::knownPushId() {
    QPointer<AppController> self(this);
    const std::optional<std::string> stored = co_await store_.read(store_keys::kLastPushId);
    const std::int64_t storedId = stored ? text::parseInt(*stored).value_or(0) : 0;
    if (!self) {
        co_return storedId;
    }
    lastPushId_ = std::max(lastPushId_, storedId);
    co_return lastPushId_;
}

QCoro::Task<> AppController::showPushes(std::vector<PushMessage> messages) {
    if (messages.empty()) {
        co_return;
    }
    QPointer<AppController> self(this);
    std::vector<PushMessage> commands;
    for (PushMessage& message : messages) {
        const std::int64_t id = message.id;
        if (message.command) {
            commands.push_back(std::move(message));
        } else if (id > 0) {
            // A message that could not be shown stays unseen, so the next poll brings it again.
            co_await notifications_.show(id, message.title, message.body, message.openUrl);
            if (!self) {
                co_return;
            }
        }
        lastPushId_ = std::max(lastPushId_, id);
    }
    // Stored before the commands run, so a command that fails is not run again next time.
    co_await store_.write(store_keys::kLastPushId, std::to_string(lastPushId_));
    for (PushMessage& command : commands) {
        if (!self || disposed_) {
            co_return;
        }
        co_await runPushCommand(std::move(command));
    }
}

QCoro::Task<> AppController::runPushCommand(PushMessage message) {
    if (message.command != "refresh") {
        co_return;
    }
    QPointer<AppController> self(this);
    std::vector<std::string> ids;
    for (const Subscription& sub : subscriptions_) {
        if (!sub.url.empty() && sub.provider && sub.provider->provider == message.provider) {
            ids.push_back(sub.id);
        }
    }
    for (const std::string& id : ids) {
        const Subscription* selected = selectedSub();
        const std::optional<std::string> before =
            selected != nullptr && selected->id == id && status().active()
                ? configText(currentServer())
                : std::nullopt;
        co_await refresh(id, true);
        if (!self || disposed_) {
            co_return;
        }
        if (!before) {
            continue;
        }
        // The seller moved the server in use: connect to what is there now.
        selected = selectedSub();
        const std::optional<std::string> after = configText(currentServer());
        if (selected != nullptr && selected->id == id && status().active() && after &&
            after != before) {
            co_await connection_.reconnect();
            if (!self) {
                co_return;
            }
        }
    }
}

}  // namespace zelvan
