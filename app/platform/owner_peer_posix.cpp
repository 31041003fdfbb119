/*
 * Compares the effective user id the kernel recorded for the peer at connect or listen with this
 * process's own.
 */
#include <sys/socket.h>
#include <unistd.h>

#include "platform/owner_peer.h"

namespace zelvan {

bool ownerPeerIsThisUser(std::intptr_t descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

}  // namespace zelvan
