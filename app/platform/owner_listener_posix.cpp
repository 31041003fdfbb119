#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/owner_listener.h"
#include "platform/owner_peer.h"

namespace zelvan {
namespace {

// How long a listener out of descriptors rests before it tries the waiting connections again.
constexpr std::chrono::milliseconds kRestAfterFailure{100};
constexpr int kBacklog = 64;

QString systemError(const char* what, int error) {
    return QString::fromUtf8(what) + ": " + QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

struct OwnerListener::Impl {
    int fd = -1;
    QByteArray path;
    // The listener's child, and let go of later: close() may run inside its own signal.
    QSocketNotifier* notifier = nullptr;
    QTimer rest;

    // Out of descriptors or memory, the listener rests instead of being woken again and again
    // for the connection that stays queued, and listens again at the rest's end. Both run while no
    // descriptor may be free: the sanitizers' type check opens a pipe to read an object's type,
    // which fails then and reports a fault that is not there, so this is left out of that check.
    [[gnu::no_sanitize("vptr")]] void setResting(bool resting) {
        if (notifier != nullptr) {
            notifier->setEnabled(!resting);
        }
        if (resting) {
            rest.start(kRestAfterFailure);
        }
    }
};

OwnerListener::OwnerListener(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {
    impl_->rest.setSingleShot(true);
    connect(&impl_->rest, &QTimer::timeout, this, [this] { impl_->setResting(false); });
}

OwnerListener::~OwnerListener() {
    close();
}

bool OwnerListener::listening() const {
    return impl_->fd >= 0;
}

QString OwnerListener::listen(const QString& name) {
    close();
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return "the socket path is too long: " + name;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return systemError("socket", errno);
    }
    // A socket file left by a copy that crashed would block binding; the caller has made sure
    // that nobody answers on it any more.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kBacklog) != 0) {
        const QString reason = systemError("listen", errno);
        ::close(fd);
        return reason;
    }
    impl_->fd = fd;
    impl_->path = path;
    impl_->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(impl_->notifier, &QSocketNotifier::activated, this, [this] {
        while (impl_->fd >= 0) {
            const int client = ::accept4(impl_->fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    impl_->setResting(true);
                }
                return;
            }
            if (!ownerPeerIsThisUser(client)) {
                ::close(client);
                continue;
            }
            auto* socket = new QLocalSocket(this);
            if (!socket->setSocketDescriptor(client, QLocalSocket::ConnectedState,
                                             QIODevice::ReadWrite)) {
                ::close(client);
                delete socket;
                continue;
            }
            emit accepted(socket);
        }
    });
    return {};
}

void OwnerListener::close() {
    impl_->rest.stop();
    if (impl_->notifier != nullptr) {
        impl_->notifier->setEnabled(false);
        impl_->notifier->deleteLater();
        impl_->notifier = nullptr;
    }
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
        ::unlink(impl_->path.constData());
    }
}

}  // namespace zelvan
