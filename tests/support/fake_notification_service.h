#pragma once
// A notification service that records what it is asked and fails or waits when told to.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/latch.h"
#include "core/errors.h"
#include "platform/notification_service.h"

namespace zelvan::testing {

class FakeNotificationService : public NotificationService {
public:
    struct Shown {
        std::int64_t id;
        std::string title;
        std::string body;
        std::optional<std::string> payload;
        bool operator==(const Shown&) const = default;
    };

    QCoro::Task<> setUp(Identity identity, ClickHandler onClick) override {
        ++setUps;
        identities.push_back(identity);
        if (const std::shared_ptr<Latch> wait = gate) {
            co_await *wait;
        }
        if (failures > 0) {
            --failures;
            throw MessageError("no notification server");
        }
        handler = std::move(onClick);
    }

    QCoro::Task<std::optional<std::string>> launchPayload() override {
        ++launchAsked;
        if (launchFails) {
            throw std::runtime_error("launch query failed");
        }
        co_return launch;
    }

    QCoro::Task<> show(std::int64_t id, std::string title, std::string body,
                       std::optional<std::string> payload) override {
        if (showFailures > 0) {
            --showFailures;
            throw MessageError("notification server went away");
        }
        shown.push_back(Shown{id, std::move(title), std::move(body), std::move(payload)});
        co_return;
    }

    // The user clicks a notification that carries `payload`.
    void click(const std::string& payload) {
        ASSERT_TRUE(handler) << "clicked before set-up";
        handler(payload);
    }

    int setUps = 0;
    int failures = 0;                   // this many set-ups fail
    int showFailures = 0;               // this many shows fail
    std::shared_ptr<Latch> gate;        // set-ups wait for it while set
    std::optional<std::string> launch;  // the click that started the application
    bool launchFails = false;
    int launchAsked = 0;
    std::vector<Identity> identities;
    std::vector<Shown> shown;
    ClickHandler handler;
};

}  // namespace zelvan::testing
