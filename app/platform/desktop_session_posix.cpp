/*
 * Unix side of the desktop session: most platform hooks do nothing or report success, and the real
 * work is turning end signals into an event loop call. The signal handler writes a byte to one end
 * of a socket pair; a notifier on the other end drains it, restores the default signal actions and
 * then runs the callback. The pair and the signal actions belong to the whole process, not to one
 * QuitSignals object.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "core/lang.h"
#include "platform/desktop_session.h"

namespace zelvan::desktop {

bool claimSession() {
    return true;
}

void useParentConsole() {}

bool registerLinkSchemes() {
    return true;  // the installed launcher entry claims the links
}

void letRunningCopyComeForward() {}

void followSystemTitleBar(quintptr, QObject*) {}

QString trayIconResource(const QString& icoResource) {
    // Desktops here take PNG icons; the committed PNG sits beside each .ico.
    if (!icoResource.endsWith(QLatin1String(".ico"))) {
        return icoResource;
    }
    // Drops the four characters of ".ico", so "tray.ico" becomes "tray.png".
    return icoResource.chopped(4) + QLatin1String(".png");
}

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler may only write a byte: the event loop reads it from the other end.
int signalFds[2] = {-1, -1};

// Runs at any point of the program, so errno is put back for the code it interrupted. The socket
// does not block: if it is full the byte is lost, but the bytes already waiting wake the loop
// anyway.
void handle(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalFds[0], &byte, 1);
    errno = saved;
}

void restoreDefaults() {
    for (const int number : kSignals) {
        ::signal(number, SIG_DFL);
    }
}

}  // namespace

struct QuitSignals::State {
    std::function<void()> onSignal;
    std::unique_ptr<QSocketNotifier> notifier;
};

QuitSignals::QuitSignals(std::function<void()> onSignal)
    : state_(std::make_unique<State>(State{std::move(onSignal), nullptr})) {
    // The pair is made once and never closed here; a later QuitSignals finds it open and reuses
    // it.
    if (signalFds[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalFds) != 0) {
        qWarning() << "signals: no socket pair, signals end the program at once";
        // No handler is installed yet, so the signals keep the action they had, and notifier stays
        // null.
        return;
    }
    state_->notifier = std::make_unique<QSocketNotifier>(signalFds[1], QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, state_->notifier.get(),
                     [this] {
                         char bytes[16];
                         // Empties the socket until a read would block, so several signals lead to
                         // one call.
                         while (::read(signalFds[1], bytes, sizeof bytes) > 0) {
                         }
                         // Must come before the callback: a second signal then ends the program
                         // even while onSignal hangs.
                         ignoreFurther();
                         state_->onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = &handle;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    restoreDefaults();
}

void QuitSignals::ignoreFurther() {
    if (state_->notifier) {
        state_->notifier->setEnabled(false);
    }
    restoreDefaults();
}

std::optional<std::string> privilegeWarning() {
    // The effective user decides, since it owns the files the program creates.
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    return tr(
        "Zelvan запущен от имени root. Это не нужно, а созданные файлы будут принадлежать "
        "root: запускайте Zelvan от своего пользователя.",
        "Zelvan is running as root. It does not need to, and the files it makes will belong "
        "to root: run Zelvan as your own user.");
}

bool errorsGoToTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace zelvan::desktop
