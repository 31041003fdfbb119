#pragma once
// The tunnel's state and the user's last word about it. The engine reports what the core does;
// the user (the window, the tray, the command line) says what should happen. Work that waits
// (stopping an old core before a reconnect, say) asks here before it goes on, so a disconnect
// the user gave meanwhile is never undone by it.

#include <cstdint>

#include "models/core_status.h"

namespace zelvan {

class ConnectionStateMachine {
public:
    // Identifies one request; a later request makes every earlier ticket stale.
    using Ticket = std::uint64_t;

    ConnectionState state() const { return state_; }
    // The last request asked for no tunnel.
    bool stopRequested() const { return stopRequested_; }

    // A request for the tunnel (connect, or a reconnect's second half).
    Ticket requestConnect();
    // A request for no tunnel.
    Ticket requestDisconnect();
    // A reconnect begins: the present tunnel goes, the wish for a tunnel stays.
    Ticket requestReconnect();
    // Whether work started for `ticket` may go on: no request came after it.
    bool isCurrent(Ticket ticket) const { return ticket == latest_; }

    // Takes a state the engine reported. False when the report is stale and dropped: once the
    // user asked for no tunnel, only "disconnected" is believed, so a report already under way
    // cannot show the tunnel as up again.
    bool accept(ConnectionState reported);
    // The engine stopped the tunnel on request.
    void stopped() { state_ = ConnectionState::Disconnected; }

private:
    ConnectionState state_ = ConnectionState::Disconnected;
    bool stopRequested_ = false;
    Ticket latest_ = 0;
};

}  // namespace zelvan
