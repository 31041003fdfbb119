#pragma once
// The tunnel's one transition function. The user's requests (connect, disconnect, reconnect,
// quit) and the engine's outcomes (a core started, failed to start, ended by itself, stopped)
// are events; each moves the state and tells the owner what to do with the engine. Outcomes
// of work that was overtaken (an attempt the user cancelled, a report of a core already being
// stopped) change nothing, so the user's last request decides.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "core/connection/tunnel_state.h"

namespace zelvan {

namespace tunnel_event {

// The user asks for the tunnel through `server` (also a retry after an error).
struct Connect {
    std::string server;
};
// The user asks for no tunnel (also dismisses an error).
struct Disconnect {};
// The running tunnel starts again with the selected server and the current settings.
struct Reconnect {};
// The program ends: the tunnel goes and nothing may start it again.
struct Quit {};
// The engine stopped the core it was asked to stop (whether or not stopping went cleanly).
struct StopFinished {};
// The core of `attempt` reported its start.
struct Started {
    std::uint64_t attempt = 0;
    std::chrono::system_clock::time_point at;
};
// The core of `attempt` could not be started.
struct StartFailed {
    std::uint64_t attempt = 0;
    TunnelFailure failure;
};
// The engine reports the core gone although nobody asked it to stop.
struct CoreEnded {
    TunnelFailure failure;
};

}  // namespace tunnel_event

using TunnelEvent =
    std::variant<tunnel_event::Connect, tunnel_event::Disconnect, tunnel_event::Reconnect,
                 tunnel_event::Quit, tunnel_event::StopFinished, tunnel_event::Started,
                 tunnel_event::StartFailed, tunnel_event::CoreEnded>;

// What the owner does with the engine after an event.
enum class TunnelEffect {
    None,
    StartCore,     // start a core for the attempt of the Connecting state
    StopCore,      // stop the running (or starting) core; report StopFinished when done
    ConnectAgain,  // a reconnect's stop is done: connect the selected server now
};

class TunnelMachine {
public:
    const TunnelState& state() const { return state_; }

    // Moves the state; an event that does not apply to the present state changes nothing and
    // asks for nothing.
    TunnelEffect apply(const TunnelEvent& event);

private:
    TunnelState state_ = tunnel::Disconnected{};
    std::uint64_t attempts_ = 0;
};

}  // namespace zelvan
