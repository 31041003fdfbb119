#include "host/single_instance.h"

#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>
#include <QThread>

#include "platform/desktop_session.h"
#include "platform/owner_peer.h"

namespace zelvan::host {
namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kAttempts = 5;
}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder, QObject* parent)
    : QObject(parent), socketPath_(data_folder::socketPath(dataFolder)) {
    lock_ = std::make_unique<QLockFile>(QString::fromStdU16String(
        (std::filesystem::absolute(dataFolder) / ".window.lock").u16string()));
    // A live first copy never lets go; a dead one is recognised by its process id.
    lock_->setStaleLockTime(0);
    connect(&server_, &OwnerServer::linksReceived, this, &SingleInstance::activated);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(const QStringList& links) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (lock_->tryLock(0)) {
            // Windows allows one copy per logon session, also over another data folder: that
            // copy comes to the front instead.
            if (!desktop::claimSession()) {
                return false;
            }
            // No other window runs; one that answers all the same is a zelvan-cli connect
            // keeping its tunnel, whose socket stays its own.
            toolHoldsSocket_ = socketAnswers();
            if (!toolHoldsSocket_) {
                server_.listen(socketPath_);
            }
            return true;
        }
        if (sendTo(links)) {
            return false;
        }
        QThread::msleep(200);
    }
    if (!desktop::claimSession()) {
        return false;
    }
    // Neither the lock nor the first copy answers: run rather than refuse to start.
    qWarning().noquote() << "single instance: the running copy does not answer; starting anyway";
    return true;
}

bool SingleInstance::sendTo(const QStringList& links) {
    desktop::letRunningCopyComeForward();
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // Links may carry a subscription's token: never to another user's program.
    if (!socket.waitForConnected(kConnectWaitMs) ||
        !ownerPeerIsThisUser(static_cast<std::intptr_t>(socket.socketDescriptor()))) {
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << links;
    socket.write(message);
    if (!socket.waitForBytesWritten(kConnectWaitMs)) {
        return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kConnectWaitMs);
    }
    return true;
}

bool SingleInstance::socketAnswers() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    const bool answers = socket.waitForConnected(kConnectWaitMs) &&
                         ownerPeerIsThisUser(static_cast<std::intptr_t>(socket.socketDescriptor()));
    socket.abort();
    return answers;
}

void SingleInstance::listen() {
    toolHoldsSocket_ = false;
    if (!server_.listening()) {
        server_.listen(socketPath_);
    }
}

}  // namespace zelvan::host
