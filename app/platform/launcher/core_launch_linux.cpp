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
// - A guard (the program core-guard beside this one, started before the exec) holds the
//   lifeline and a pidfd of the core. When the lifeline reports end-of-file it kills the core
//   through the pidfd, which names that exact process, so a recycled process id can never be
//   hit. The guard ends with the core.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLifeline = 3;
constexpr int kReport = 4;
// Where the guard finds the core's pidfd.
constexpr int kGuardCore = 4;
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

// The guard's program: core-guard in this program's folder.
char guardPath[4096];

void findGuard() {
    const ssize_t length = ::readlink("/proc/self/exe", guardPath, sizeof guardPath - 1);
    if (length <= 0) {
        fail(kContain, errno);
    }
    std::size_t end = static_cast<std::size_t>(length);
    while (end > 0 && guardPath[end - 1] != '/') {
        --end;
    }
    constexpr char kGuard[] = "core-guard";
    if (end + sizeof kGuard > sizeof guardPath) {
        fail(kContain, ENAMETOOLONG);
    }
    std::memcpy(guardPath + end, kGuard, sizeof kGuard);
}

// In the middle process: starts the guard with the lifeline on 3 and the core's pidfd on 4,
// and nothing else open (a pipe held there would keep the core's input or output open, and the
// start report would wait for the guard to be scheduled). Exits 0 once the guard's program
// runs.
[[noreturn]] void execGuard(int pidfd) {
    const auto fd = static_cast<unsigned>(pidfd);
    closeRange(0, kLifeline - 1);
    closeRange(kLifeline + 1, fd - 1);
    closeRange(fd + 1, ~0U);
    if (::dup2(pidfd, kGuardCore) < 0) {  // the copy is kept across the exec
        ::_exit(1);
    }
    ::close(pidfd);
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
        ::_exit(1);
    }
    const pid_t guard = ::fork();
    if (guard == 0) {
        char name[] = "core-guard";
        char* const argv[] = {name, nullptr};
        ::execv(guardPath, argv);
        const int error = errno;
        const ssize_t written = ::write(started[1], &error, sizeof error);
        static_cast<void>(written);
        ::_exit(1);
    }
    ::close(started[1]);
    int error = 0;
    // End of file: the exec closed the pipe, the guard runs.
    const bool running = guard > 0 && ::read(started[0], &error, sizeof error) == 0;
    ::_exit(running ? 0 : 1);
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
        execGuard(pidfd);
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
    findGuard();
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
