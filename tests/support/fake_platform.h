#pragma once
// A provider platform for controller tests: answers from a script the test fills and records
// every question.

#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/latch.h"
#include "core/errors.h"
#include "services/provider/provider_platform.h"

namespace zelvan::testing {

// What the platform knows; lives in the test, so it outlasts each controller's client.
struct PlatformScript {
    std::map<std::string, std::string> links;         // locked-link code → subscription URL
    std::map<std::string, ProviderConfig> providers;  // host → seller metadata
    std::optional<std::string> syncError;             // set to make every sync fail
    std::vector<std::string> activated;               // codes asked for, in order
    std::vector<std::string> synced;                  // hosts asked for, in order

    std::vector<PushMessage> pushes;       // every push message, commands included
    bool longPoll = false;                 // whether waitPush is offered
    std::optional<std::string> pushError;  // set to make every push request fail
    std::vector<std::int64_t> pulled;      // `since` of each pullPush, in order
    std::vector<std::int64_t> waited;      // `since` of each waitPush, in order

    // A new message reaches the long polls held open.
    void post(PushMessage message) {
        pushes.push_back(std::move(message));
        std::exchange(pushArrived, std::make_shared<Latch>())->release();
    }
    std::vector<PushMessage> pushesAfter(std::int64_t since, bool commands) const {
        std::vector<PushMessage> found;
        std::copy_if(pushes.begin(), pushes.end(), std::back_inserter(found),
                     [&](const PushMessage& message) {
                         return message.id > since && (commands || !message.command);
                     });
        return found;
    }
    std::shared_ptr<Latch> pushArrived = std::make_shared<Latch>();
};

class FakePlatform : public ProviderPlatform {
public:
    explicit FakePlatform(PlatformScript& script) : script_(script) {}

    // Ends the long polls held open, as closing a real client ends its requests.
    ~FakePlatform() override {
        *closed_ = true;
        std::exchange(script_.pushArrived, std::make_shared<Latch>())->release();
    }

    QCoro::Task<> init() override { co_return; }

    QCoro::Task<std::string> activateLink(std::string code) override {
        script_.activated.push_back(code);
        auto found = script_.links.find(code);
        if (found == script_.links.end()) {
            throw ApiException("Link not found");
        }
        co_return found->second;
    }

    QCoro::Task<std::optional<ProviderConfig>> sync(std::string host,
                                                    std::optional<DateTime>) override {
        script_.synced.push_back(host);
        if (script_.syncError) {
            throw std::runtime_error(*script_.syncError);
        }
        auto found = script_.providers.find(host);
        co_return found != script_.providers.end() ? std::optional(found->second) : std::nullopt;
    }

    QCoro::Task<std::vector<PushMessage>> pullPush(std::int64_t since, bool commands) override {
        script_.pulled.push_back(since);
        if (script_.pushError) {
            throw std::runtime_error(*script_.pushError);
        }
        co_return script_.pushesAfter(since, commands);
    }

    // Held open until a message above `since` is posted, or the client goes.
    QCoro::Task<std::optional<std::vector<PushMessage>>> waitPush(std::int64_t since) override {
        PlatformScript& script = script_;  // the script outlives the client
        const std::shared_ptr<bool> closed = closed_;
        script.waited.push_back(since);
        if (!script.longPoll) {
            co_return std::nullopt;
        }
        while (true) {
            if (*closed) {
                throw std::runtime_error("client closed");
            }
            if (script.pushError) {
                throw std::runtime_error(*script.pushError);
            }
            std::vector<PushMessage> found = script.pushesAfter(since, true);
            if (!found.empty()) {
                co_return found;
            }
            const std::shared_ptr<Latch> arrived = script.pushArrived;
            co_await *arrived;
        }
    }

private:
    PlatformScript& script_;
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

}  // namespace zelvan::testing
