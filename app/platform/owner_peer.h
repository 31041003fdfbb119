#pragma once
// Who stands at the other end of the owner socket. Both ends ask: the owner takes commands only
// from the user's own processes, and zelvan-cli hands a command (which may carry a subscription
// token) only to an owner of the same user.

#include <cstdint>

namespace zelvan {

// Whether the process at the other end of the connected owner socket `descriptor` (a socket on
// Linux, a named pipe's handle on Windows; either end) runs as this process's user. False when
// that cannot be told.
bool ownerPeerIsThisUser(std::intptr_t descriptor);

}  // namespace zelvan
