#pragma once

#include <cstdint>
#include <string>

namespace zelvan {

// Where the engine's core stands, as the engine reports it.
enum class ConnectionState { Disconnected, Connecting, Connected };

// "DISCONNECTED", "CONNECTING" or "CONNECTED": the form the command-line tool prints.
const char* connectionStateText(ConnectionState state);

// The connection status the engine reports to the controller.
struct CoreStatus {
    std::string duration = "00:00:00";  // hh:mm:ss of the running connection
    std::int64_t uploadSpeed = 0;       // bytes per second, never negative
    std::int64_t downloadSpeed = 0;
    ConnectionState state = ConnectionState::Disconnected;
    // On a "DISCONNECTED" report of a core that ended by itself: why, for the user (its exit
    // code, say); "" for a stop that was asked for.
    std::string endReason;

    bool connected() const { return state == ConnectionState::Connected; }
    bool connecting() const { return state == ConnectionState::Connecting; }
    // Connected or on the way there.
    bool active() const { return connected() || connecting(); }

    bool operator==(const CoreStatus&) const = default;
};

}  // namespace zelvan
