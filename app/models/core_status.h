#pragma once

#include <cstdint>
#include <string>

namespace zelvan {

// The connection status the engine reports to the controller.
struct CoreStatus {
    static constexpr const char* kDisconnected = "DISCONNECTED";
    static constexpr const char* kConnecting = "CONNECTING";
    static constexpr const char* kConnected = "CONNECTED";

    std::string duration = "00:00:00";  // hh:mm:ss of the running connection
    std::int64_t uploadSpeed = 0;       // bytes per second, never negative
    std::int64_t downloadSpeed = 0;
    std::string state = kDisconnected;

    bool connected() const { return state == kConnected; }
    bool connecting() const { return state == kConnecting; }
    // Connected or on the way there.
    bool active() const { return connected() || connecting(); }

    bool operator==(const CoreStatus&) const = default;
};

}  // namespace zelvan
