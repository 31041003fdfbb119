#pragma once
// What the controller needs of the provider platform: opening a seller's locked link and the
// seller metadata of a subscription. The platform's HTTPS client implements it; a controller
// without one refuses locked links and keeps no seller metadata.

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/device_description.h"
#include "core/text/date_time.h"
#include "models/provider_config.h"
#include "services/storage.h"

namespace zelvan {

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
};

// Makes the platform client during start-up, over the controller's store and device description
// (both live as long as the controller).
using PlatformFactory =
    std::function<std::unique_ptr<ProviderPlatform>(SecureStore& store, const DeviceInfo& device)>;

}  // namespace zelvan
