/*
 * Keeps the user's last request beside the last accepted state; every request takes the next
 * ticket number, which makes older tickets stale.
 */
#include "core/connection/connection_state_machine.h"

namespace zelvan {

ConnectionStateMachine::Ticket ConnectionStateMachine::requestConnect() {
    stopRequested_ = false;
    return ++latest_;
}

ConnectionStateMachine::Ticket ConnectionStateMachine::requestDisconnect() {
    stopRequested_ = true;
    return ++latest_;
}

ConnectionStateMachine::Ticket ConnectionStateMachine::requestReconnect() {
    // States other than Disconnected must still pass accept while the tunnel is replaced.
    stopRequested_ = false;
    return ++latest_;
}

bool ConnectionStateMachine::accept(ConnectionState reported) {
    if (stopRequested_ && reported != ConnectionState::Disconnected) {
        return false;
    }
    state_ = reported;
    return true;
}

}  // namespace zelvan
