#pragma once
// What the controller needs of the engine that runs the core.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "models/app_settings.h"
#include "models/core_status.h"
#include "models/server_item.h"

namespace zelvan {

class VpnEngine {
public:
    // Receives every status report: "CONNECTING", "CONNECTED" once a second, "DISCONNECTED".
    using StatusCallback = std::function<void(const CoreStatus&)>;
    // The settings current at the moment of the call; each connection reads them afresh.
    using SettingsSource = std::function<AppSettings()>;

    virtual ~VpnEngine() = default;

    // Prepares the engine; may be called again; may fail.
    virtual QCoro::Task<> init() = 0;
    // Starts a connection through `server`; `name` only labels the log. False when the system
    // refused the right to create a VPN connection. Failures are thrown with a user message,
    // after the engine itself reported "DISCONNECTED" for anything it had started.
    virtual QCoro::Task<bool> connectTunnel(ServerItem server, std::string name) = 0;
    // Stops the connection; reports "DISCONNECTED" when something was running.
    virtual QCoro::Task<> disconnectTunnel() = 0;
    // The server's latency in milliseconds, or -1 on any failure of the probe.
    virtual QCoro::Task<std::int64_t> ping(ServerItem server) = 0;
    // Ends every running probe.
    virtual void cancelPings() = 0;
    // The first line the core prints for "version", trimmed; "" on any failure.
    virtual QCoro::Task<std::string> coreVersion() = 0;
    // The last lines of the core's log, oldest first.
    virtual std::string logs() const = 0;
    // The file the core's lines go to, for a person to open; "" when they go to none.
    virtual std::string logFilePath() const = 0;
    // Where the core is looked for, for a person to check.
    virtual std::string coreLocation() const = 0;
};

using EngineFactory =
    std::function<std::unique_ptr<VpnEngine>(VpnEngine::StatusCallback, VpnEngine::SettingsSource)>;

}  // namespace zelvan
