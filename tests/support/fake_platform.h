#pragma once
// A provider platform for controller tests: answers from a script the test fills and records
// every question.

#include <QCoro/QCoroTask>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/errors.h"
#include "services/provider_platform.h"

namespace zelvan::testing {

// What the platform knows; lives in the test, so it outlasts each controller's client.
struct PlatformScript {
    std::map<std::string, std::string> links;         // locked-link code → subscription URL
    std::map<std::string, ProviderConfig> providers;  // host → seller metadata
    std::optional<std::string> syncError;             // set to make every sync fail
    std::vector<std::string> activated;               // codes asked for, in order
    std::vector<std::string> synced;                  // hosts asked for, in order
};

class FakePlatform : public ProviderPlatform {
public:
    explicit FakePlatform(PlatformScript& script) : script_(script) {}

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

private:
    PlatformScript& script_;
};

}  // namespace zelvan::testing
