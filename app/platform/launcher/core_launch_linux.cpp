// The first program of every core on Linux. The application starts it with posix_spawn, which
// does not copy the application's memory; everything that has to happen inside the child before
// the core runs happens here, in a process a few hundred kilobytes large, and then this process
// becomes the core (exec), keeping its process id.
//
//   zelvan-core-launch APP_PID PROGRAM [ARGUMENT...]
//
// Descriptors: 0, 1 and 2 are the core's; 3 is the read end of the application's lifeline
// (nobody ever writes to it: end-of-file means the application is gone); 4 is the start report,
// closed by the exec when the core runs, or given two ints: the step that failed (kContain or
// kExec) and its errno.
//
// Containment, so that no core outlives the application:
// - The core asks for SIGKILL when the application ends (parent-death signal). The kernel drops
//   that request when the core's binary carries file capabilities, the usual way to let it create
//   a TUN device, so it cannot be the only line of defence.
// - A guard process, forked from this small process before the exec, holds the lifeline and a
//   pidfd of the core. When the lifeline reports end-of-file it kills the core through the pidfd,
//   which names that exact process, so a recycled process id can never be hit. The guard ends
//   with the core.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int kLifeline = 3;
constexpr int kReport = 4;
// The exit code of a launch that failed before the core ran.
constexpr int kLaunchFailed = 127;
// The steps a start report can name.
constexpr int kContain = 1;
constexpr int kExec = 2;

void closeRange(unsigned first, unsigned last) {
    if (first <= last) {
        ::syscall(SYS_close_range, first, last, 0U);
    }
}

[[noreturn]] void fail(int step, int error) {
    const int report[2] = {step, error};
    const ssize_t written = ::write(kReport, report, sizeof report);
    static_cast<void>(written);  // the application then sees a start without a report
    ::_exit(kLaunchFailed);
}

[[noreturn]] void runGuard(int pidfd) {
    // A terminal's Ctrl-C or hang-up reaches the whole process group; the guard must stay until
    // the application or the core is gone.
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    pollfd watched[2] = {{pidfd, POLLIN, 0}, {kLifeline, POLLIN, 0}};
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
            break;
        }
    }
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U);
    ::_exit(0);
}

// Starts the guard of this process (the core to be). Forked twice so that the guard is nobody's
// child here: the core never has to reap it.
void startGuard() {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U));
    if (pidfd < 0) {
        fail(kContain, errno);  // a kernel without pidfds cannot contain the core
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        fail(kContain, errno);
    }
    if (middle == 0) {
        // The guard keeps nothing else open: a pipe held there would keep the core's input or
        // output open, and the start report would wait for the guard to be scheduled.
        const auto fd = static_cast<unsigned>(pidfd);
        closeRange(0, kLifeline - 1);
        closeRange(kLifeline + 1, fd - 1);
        closeRange(fd + 1, ~0U);
        const pid_t guard = ::fork();
        if (guard == 0) {
            runGuard(pidfd);
        }
        ::_exit(guard < 0 ? 1 : 0);
    }
    ::close(pidfd);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) {
            fail(kContain, errno);
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(kContain, EAGAIN);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fail(kExec, EINVAL);
    }
    // Nothing of the application's but the five descriptors above reaches the core.
    closeRange(kReport + 1, ~0U);
    if (::fcntl(kReport, F_SETFD, FD_CLOEXEC) != 0) {
        ::_exit(kLaunchFailed);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The application may have ended before the request took effect.
    if (::getppid() != static_cast<pid_t>(std::atol(argv[1]))) {
        ::_exit(kLaunchFailed);
    }
    startGuard();
    ::close(kLifeline);
    ::execvp(argv[2], argv + 2);
    fail(kExec, errno);
}
