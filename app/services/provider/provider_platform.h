#pragma once
// What the controller needs of the provider platform: opening a seller's locked link, the
// seller metadata of a subscription and the push messages for this device. The platform's HTTPS
// client implements it; a controller without one refuses locked links, keeps no seller metadata
// and receives no push messages.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/describe/device_description.h"
#include "core/lang.h"
#include "models/provider_config.h"
#include "models/push_message.h"
#include "services/store/storage.h"
#include "text/date_time.h"

namespace zelvan {

// What a build without a provider platform says when one is needed.
inline std::string platformMissingText() {
    return zelvan::tr("Платформа продавцов недоступна", "The seller platform is not available");
}

class ProviderPlatform {
public:
    virtual ~ProviderPlatform() = default;

    // Loads what the client keeps between runs (its device token). A failure ends start-up.
    virtual QCoro::Task<> init() = 0;

    // The subscription URL that a locked-link code stands for. Throws ApiException, whose text
    // is the user message.
    virtual QCoro::Task<std::string> activateLink(std::string code) = 0;

    // The seller's signed metadata for a subscription on `host`; absent when the platform does
    // not know the host. Throws when the platform cannot be asked or its answer cannot be
    // trusted (network, signature, metadata issued for another device).
    virtual QCoro::Task<std::optional<ProviderConfig>> sync(std::string host,
                                                            std::optional<DateTime> expiresAt) = 0;

    // The push messages with an id above `since`, at once; with `commands`, the commands for
    // the controller among them. Throws when the platform cannot be asked.
    virtual QCoro::Task<std::vector<PushMessage>> pullPush(std::int64_t since,
                                                           bool commands = false) = 0;

    // The push messages with an id above `since`, held back by the platform until there are
    // some or its wait ends (up to 50 seconds; the request gives up after 70). Absent when the
    // platform offers no such long poll. Throws on any other failure.
    virtual QCoro::Task<std::optional<std::vector<PushMessage>>> waitPush(std::int64_t since) = 0;
};

class CryptoService;

// Makes the platform client during start-up, over the controller's store, device description and
// initialised device identity (all live as long as the controller).
using PlatformFactory = std::function<std::unique_ptr<ProviderPlatform>(
    SecureStore& store, const DeviceInfo& device, CryptoService& crypto)>;

}  // namespace zelvan
