#pragma once
// Where the tunnel stands, each state with the data it needs: the server it runs through and
// since when, what follows a stop under way, why it failed. One value with one owner; the
// window, the tray and zelvan-cli all render from it, so a failure stays in view until the
// user acts instead of passing by as a message.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace zelvan {

// Why a tunnel failed; it decides what the user is offered.
enum class TunnelFailureKind {
    PermissionDenied,  // the system refused the right to create a VPN connection
    StartFailed,       // the core did not start or did not report its start in time
    CoreExited,        // the core ended by itself while connected
};

struct TunnelFailure {
    TunnelFailureKind kind = TunnelFailureKind::StartFailed;
    // The finished user text, in the language current when it failed.
    std::string cause;

    // The core's log tells more: the window offers "Logs", the tool names the file.
    bool logsHelp() const { return kind != TunnelFailureKind::PermissionDenied; }

    bool operator==(const TunnelFailure&) const = default;
};

// What a stop under way leads to.
enum class AfterStop {
    Nothing,    // the user asked for no tunnel
    Reconnect,  // the selected server (or new settings) takes over once the old core is gone
    Quit,       // the program ends; nothing may start again
};

namespace tunnel {

struct Disconnected {
    bool operator==(const Disconnected&) const = default;
};
struct Connecting {
    std::string server;  // the label the user knows the server by
    // Tells this attempt's late outcome from a newer one's.
    std::uint64_t attempt = 0;
    bool operator==(const Connecting&) const = default;
};
struct Connected {
    std::string server;
    std::chrono::system_clock::time_point since;
    bool operator==(const Connected&) const = default;
};
struct Disconnecting {
    AfterStop then = AfterStop::Nothing;
    bool operator==(const Disconnecting&) const = default;
};
struct Error {
    TunnelFailure failure;
    bool operator==(const Error&) const = default;
};

}  // namespace tunnel

using TunnelState = std::variant<tunnel::Disconnected, tunnel::Connecting, tunnel::Connected,
                                 tunnel::Disconnecting, tunnel::Error>;

// A core runs or is being started: the states a disconnect has something to stop in.
bool tunnelActive(const TunnelState& state);
// The server the tunnel runs through or is being started for; "" otherwise.
std::string tunnelServer(const TunnelState& state);
// "DISCONNECTED", "CONNECTING", "CONNECTED", "DISCONNECTING" or "ERROR": what zelvan-cli prints.
const char* tunnelStateName(const TunnelState& state);

}  // namespace zelvan
