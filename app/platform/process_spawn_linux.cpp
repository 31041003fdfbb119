// Children start through posix_spawn, which the C library runs without copying the application's
// page tables, and through the small launcher program (launcher/core_launch_linux.cpp), which
// does what once ran inside a forked copy of the application: the parent-death signal, the guard
// that kills the child when the application ends, and the exec of the program.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/process_spawn.h"

extern char** environ;

namespace zelvan {
namespace {

// The launcher's descriptors (see its head) and the steps its start report names.
constexpr int kLifeline = 3;
constexpr int kReport = 4;
constexpr int kFirstFree = 5;
constexpr int kContainStep = 1;
constexpr int kReadChunk = 64 * 1024;
// How long a child killed on our destruction may take to be reaped.
constexpr int kReapLimitMs = 1000;

QString launcherPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(ZELVAN_CORE_LAUNCH_PATH);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor above the launcher's fixed ones, close-on-exec, so that arranging those in the
// child can never overwrite it.
int raised(int fd) {
    if (fd < 0 || fd >= kFirstFree) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
    ::close(fd);
    return moved;
}

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        read = raised(ends[0]);
        write = raised(ends[1]);
        return read >= 0 && write >= 0;
    }
    void close() {
        for (int* fd : {&read, &write}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }
};

// The read end of the lifeline; -1 when the pipe could not be made. The write end is never
// closed and never inherited (close-on-exec), so only the application's end closes it.
int lifelineReadEnd() {
    static const int readEnd = [] {
        Pipe lifeline;
        return lifeline.open() ? lifeline.read : -1;
    }();
    return readEnd;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writes to a pipe whose reader may be gone, without the SIGPIPE that would end the application:
// the signal is held back on this thread and taken away again if the write raised it.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeOnly;
    sigset_t previous;
    ::sigemptyset(&pipeOnly);
    ::sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    ::sigpending(&pending);
    const bool alreadyPending = ::sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        const timespec now = {0, 0};
        while (::sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

}  // namespace

class SpawnedProcess::Impl {
public:
    explicit Impl(SpawnedProcess* owner) : owner_(owner) {}

    ~Impl() {
        closeAll();
        if (pidfd_ >= 0) {
            if (!reaped_) {
                ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0U);
                pollfd ended = {pidfd_, POLLIN, 0};
                ::poll(&ended, 1, kReapLimitMs);
                ::waitpid(pid_, nullptr, WNOHANG);
            }
            ::close(pidfd_);
        }
    }

    void start(const SpawnRequest& request) {
        program_ = request.program;
        const QString launcher = launcherPath();
        if (::access(QFile::encodeName(launcher).constData(), X_OK) != 0) {
            fail("core launcher " + launcher + ": " + systemError(errno));
            return;
        }
        Pipe input;
        Pipe output;
        Pipe error;
        Pipe report;
        if (!input.open() || !output.open() || !error.open() || !report.open() ||
            lifelineReadEnd() < 0) {
            const int failure = errno;
            for (Pipe* pipe : {&input, &output, &error, &report}) {
                pipe->close();
            }
            fail(program_ + ": " + systemError(failure));
            return;
        }

        // The program is looked up in the working folder's parent otherwise.
        const QString program = request.program.contains('/')
                                    ? QFileInfo(request.program).absoluteFilePath()
                                    : request.program;
        std::vector<QByteArray> args = {QFile::encodeName(launcher), QByteArray::number(::getpid()),
                                        QFile::encodeName(program)};
        for (const QString& argument : request.arguments) {
            args.push_back(argument.toLocal8Bit());
        }
        std::vector<QByteArray> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const QByteArray line(*entry);
            const QByteArray name = line.left(line.indexOf('='));
            const bool replaced = std::any_of(
                request.environment.begin(), request.environment.end(),
                [&name](const auto& variable) { return variable.first.toLocal8Bit() == name; });
            if (!replaced) {
                env.push_back(line);
            }
        }
        for (const auto& [key, value] : request.environment) {
            env.push_back(key.toLocal8Bit() + '=' + value.toLocal8Bit());
        }
        std::vector<char*> argv;
        for (QByteArray& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& line : env) {
            envp.push_back(line.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input.read, 0);
        ::posix_spawn_file_actions_adddup2(&actions, output.write, 1);
        ::posix_spawn_file_actions_adddup2(&actions, error.write, 2);
        ::posix_spawn_file_actions_adddup2(&actions, lifelineReadEnd(), kLifeline);
        ::posix_spawn_file_actions_adddup2(&actions, report.write, kReport);
        const QByteArray folder = QFile::encodeName(request.workingDirectory);
        if (!folder.isEmpty()) {
            ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        }
        // The application's signal handling means nothing to the child.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const int spawnError =
            ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        ::close(input.read);
        ::close(output.write);
        ::close(error.write);
        ::close(report.write);
        if (spawnError != 0) {
            ::close(input.write);
            ::close(output.read);
            ::close(error.read);
            ::close(report.read);
            const QString where = folder.isEmpty() || QFileInfo(request.workingDirectory).isDir()
                                      ? QString()
                                      : " (working folder " + request.workingDirectory + ")";
            fail(program_ + where + ": " + systemError(spawnError));
            return;
        }
        pid_ = pid;
        // Our own child, not yet reaped: the id names it until we reap it.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
        input_ = input.write;
        streams_[0] = output.read;
        streams_[1] = error.read;
        report_ = report.read;
        for (int fd : {input_, streams_[0], streams_[1], report_}) {
            setNonBlocking(fd);
        }
        if (pidfd_ < 0) {
            const int failure = errno;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            reaped_ = true;
            closeAll();
            fail(program_ + ": " + systemError(failure));
            return;
        }
        watch();
    }

    qint64 pid() const { return ran_ ? pid_ : 0; }

    void write(const QByteArray& data) {
        if (input_ < 0) {
            return;
        }
        pending_ += data;
        flushInput();
    }

    void closeInput() {
        closeInputWhenWritten_ = true;
        flushInput();
    }

    void kill() {
        if (pidfd_ >= 0 && !reaped_) {
            ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0U);
        }
    }

private:
    void watch() {
        exitWatch_.emplace(pidfd_, QSocketNotifier::Read);
        QObject::connect(&*exitWatch_, &QSocketNotifier::activated, owner_, [this] { reap(); });
        reportWatch_.emplace(report_, QSocketNotifier::Read);
        QObject::connect(&*reportWatch_, &QSocketNotifier::activated, owner_,
                         [this] { readReport(false); });
        for (int i = 0; i < 2; ++i) {
            streamWatch_[i].emplace(streams_[i], QSocketNotifier::Read);
            QObject::connect(&*streamWatch_[i], &QSocketNotifier::activated, owner_,
                             [this, i] { readStream(i); });
        }
        inputWatch_.emplace(input_, QSocketNotifier::Write);
        inputWatch_->setEnabled(false);
        QObject::connect(&*inputWatch_, &QSocketNotifier::activated, owner_,
                         [this] { flushInput(); });
    }

    void fail(const QString& message) { emit owner_->startFailed(message); }

    // The launcher's report: end-of-file once the program runs, two ints when it could not run.
    // `atExit`: the child has ended, and with it the report's last holder.
    void readReport(bool atExit) {
        if (report_ < 0) {
            return;
        }
        int failure[2] = {0, 0};
        const ssize_t got = ::read(report_, failure, sizeof failure);
        // Not yet settled; at the exit an empty report can only mean the exec went through.
        if (got < 0 && errno == EAGAIN && !atExit) {
            return;
        }
        reportWatch_.reset();
        ::close(report_);
        report_ = -1;
        if (got == static_cast<ssize_t>(sizeof failure)) {
            launchFailed_ = true;
            const QString reason = systemError(failure[1]);
            fail(failure[0] == kContainStep ? program_ + ": cannot be contained: " + reason
                                            : program_ + ": " + reason);
            return;
        }
        ran_ = true;
        emit owner_->started();
    }

    void readStream(int index) {
        const int fd = streams_[index];
        if (fd < 0) {
            return;
        }
        QByteArray chunk(kReadChunk, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(fd, chunk.data(), static_cast<std::size_t>(chunk.size()));
            if (got > 0) {
                emit owner_->output(index == 0 ? Stream::Output : Stream::Error,
                                    chunk.left(static_cast<qsizetype>(got)));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && errno == EAGAIN) {
                return;
            }
            break;  // end of file or an error: nothing more comes
        }
        streamWatch_[index].reset();
        ::close(fd);
        streams_[index] = -1;
    }

    void flushInput() {
        while (input_ >= 0 && !pending_.isEmpty()) {
            const ssize_t written = writeWithoutSigpipe(input_, pending_.constData(),
                                                        static_cast<std::size_t>(pending_.size()));
            if (written > 0) {
                pending_.remove(0, written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && errno == EAGAIN) {
                inputWatch_->setEnabled(true);
                return;
            } else {
                pending_.clear();  // the child closed its input: nobody will read the rest
            }
        }
        if (inputWatch_) {
            inputWatch_->setEnabled(false);
        }
        if (closeInputWhenWritten_ && input_ >= 0) {
            inputWatch_.reset();
            ::close(input_);
            input_ = -1;
        }
    }

    void reap() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) {
            return;
        }
        reaped_ = true;
        exitWatch_.reset();
        readReport(true);
        // Whatever the child wrote before it ended is in the pipes now.
        readStream(0);
        readStream(1);
        closeAll();
        if (!launchFailed_) {
            const bool normal = WIFEXITED(status);
            emit owner_->finished(normal ? WEXITSTATUS(status) : -1, normal);
        }
    }

    void closeAll() {
        exitWatch_.reset();
        reportWatch_.reset();
        inputWatch_.reset();
        streamWatch_[0].reset();
        streamWatch_[1].reset();
        for (int* fd : {&input_, &streams_[0], &streams_[1], &report_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

    SpawnedProcess* owner_;
    QString program_;
    pid_t pid_ = 0;
    int pidfd_ = -1;
    int input_ = -1;
    int streams_[2] = {-1, -1};
    int report_ = -1;
    // The program itself ran (the launcher's exec succeeded).
    bool ran_ = false;
    bool reaped_ = false;
    bool launchFailed_ = false;
    bool closeInputWhenWritten_ = false;
    QByteArray pending_;
    std::optional<QSocketNotifier> exitWatch_;
    std::optional<QSocketNotifier> reportWatch_;
    std::optional<QSocketNotifier> inputWatch_;
    std::optional<QSocketNotifier> streamWatch_[2];
};

SpawnedProcess::SpawnedProcess() : impl_(std::make_unique<Impl>(this)) {}

SpawnedProcess::~SpawnedProcess() = default;

void SpawnedProcess::start(const SpawnRequest& request) {
    impl_->start(request);
}

qint64 SpawnedProcess::pid() const {
    return impl_->pid();
}

void SpawnedProcess::write(const QByteArray& data) {
    impl_->write(data);
}

void SpawnedProcess::closeInput() {
    impl_->closeInput();
}

void SpawnedProcess::kill() {
    impl_->kill();
}

}  // namespace zelvan
