// The guard of one core on Linux: ends the core when the application is gone. The core's
// launcher starts it just before it becomes the core, and it outlives neither.
//
//   core-guard          (descriptor 3: the application's lifeline; 4: a pidfd of the core)
//
// Its own small program with a name of its own, not a copy of the launcher: whoever ends every
// process named like the application (killall, pkill -f) ends the application, and the guard
// must stay to end the core, which the kernel no longer ends for a core with file capabilities.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kLifeline = 3;
constexpr int kCore = 4;

}  // namespace

int main() {
    // A terminal's Ctrl-C or hang-up reaches the whole process group; the guard must stay until
    // the application or the core is gone.
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    pollfd watched[2] = {{kCore, POLLIN, 0}, {kLifeline, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((watched[0].revents & POLLNVAL) != 0 || (watched[1].revents & POLLNVAL) != 0) {
            return 1;  // started without its descriptors: nothing to guard
        }
        if (watched[0].revents != 0) {
            return 0;  // the core ended first
        }
        if (watched[1].revents != 0) {
            break;
        }
    }
    // The pidfd names that exact process: a recycled process id can never be hit.
    ::syscall(SYS_pidfd_send_signal, kCore, SIGKILL, nullptr, 0U);
    return 0;
}
