// Linux has no job objects. Two things stand in for one:
// - The child asks for SIGKILL when the application ends (parent-death signal). The kernel drops
//   that request when the core's binary carries file capabilities, the usual way to let it create
//   a TUN device, so it cannot be the only line of defence.
// - A guard process per core, forked from the application, holds the read end of a pipe whose
//   only write end stays in the application. When the application ends in any way, the pipe
//   reports end-of-file and the guard kills the core through a pidfd, which names that exact
//   process, so a recycled process id can never be hit. The guard ends with the core.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <cerrno>
#include <csignal>

#include "platform/core_containment.h"

namespace zelvan {
namespace {

// The read end of the lifeline; -1 when the pipe could not be made. The write end is never
// closed and never inherited (close-on-exec), so only the application's end closes it.
int lifelineReadEnd() {
    static const int readEnd = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return -1;
        }
        return ends[0];
    }();
    return readEnd;
}

void closeRange(unsigned first, unsigned last) {
    if (first <= last) {
        ::syscall(SYS_close_range, first, last, 0U);
    }
}

// Runs in a forked copy of a multi-threaded process: system calls only, no allocation, no locks.
[[noreturn]] void runGuard(int pidfd, int lifeline) {
    // Keep nothing of the application's open: a pipe held here would keep a core's input open.
    const unsigned low = static_cast<unsigned>(pidfd < lifeline ? pidfd : lifeline);
    const unsigned high = static_cast<unsigned>(pidfd < lifeline ? lifeline : pidfd);
    if (low > 0) {
        closeRange(0, low - 1);
    }
    closeRange(low + 1, high - 1);
    closeRange(high + 1, ~0U);

    // The application's signal handlers mean nothing here. A terminal's Ctrl-C or hang-up reaches
    // the whole process group; the guard must stay until the application or the core is gone.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::sigaction(sig, &action, nullptr);
        }
    }
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    pollfd watched[2] = {{pidfd, POLLIN, 0}, {lifeline, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[0].revents != 0) {
            ::_exit(0);  // the core ended first
        }
        if (watched[1].revents != 0) {
            break;  // nobody ever writes: readiness means the application is gone
        }
    }
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U);
    ::_exit(0);
}

}  // namespace

void CoreContainment::prepare(QProcess& process) {
    lifelineReadEnd();  // made before any fork, on the application's own thread
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The application may have ended before the request took effect.
        if (::getppid() != parent) {
            ::_exit(127);
        }
    });
}

bool CoreContainment::attach(qint64 pid) {
    const int lifeline = lifelineReadEnd();
    if (lifeline < 0 || pid <= 0) {
        return false;
    }
    // The core is our child and not yet reaped (that happens on the event loop), so the id
    // still names it here.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
    if (pidfd < 0) {
        return false;
    }
    // Forked twice so the guard is not our child: nobody here has to reap it.
    const pid_t middle = ::fork();
    if (middle == 0) {
        // The raw system call, not fork(): the C library's fork would run fork handlers that may
        // wait on locks some other thread of the application held at the moment of the fork.
        const auto guard = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
        if (guard == 0) {
            runGuard(pidfd, lifeline);
        }
        ::_exit(guard < 0 ? 1 : 0);
    }
    ::close(pidfd);
    if (middle < 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zelvan
