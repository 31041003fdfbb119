#include "host/single_instance.h"

#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include "async/detach.h"
#include "platform/desktop_session.h"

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
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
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
            // A socket file left by a copy that crashed would block listening.
            QLocalServer::removeServer(socketPath_);
            if (!server_.listen(socketPath_)) {
                qWarning().noquote() << "single instance: cannot listen on" << socketPath_ << ":"
                                     << server_.errorString();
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
    if (!socket.waitForConnected(kConnectWaitMs)) {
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

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        // The whole message, once it is there: a command is answered on the same connection, so
        // its sender cannot close it first as a later start of the window does.
        const auto take = [this, socket, buffer, handled](bool closed) {
            if (*handled) {
                return;
            }
            buffer->append(socket->readAll());
            QDataStream in(*buffer);
            QStringList message;
            in.startTransaction();
            in >> message;
            const bool complete = in.commitTransaction();
            if (!complete && !closed) {
                return;  // more is on its way
            }
            *handled = true;
            if (complete) {
                if (std::optional<ForwardedCommand> command =
                        owner_protocol::decodeCommand(message)) {
                    detach(answerCommand(socket, std::move(*command)), "command: ");
                    return;
                }
            } else {
                message.clear();  // a damaged message still brings the window up
            }
            socket->disconnectFromServer();
            emit activated(message);
        };
        connect(socket, &QLocalSocket::readyRead, socket, [take] { take(false); });
        connect(socket, &QLocalSocket::disconnected, this, [socket, take] {
            take(true);
            socket->deleteLater();
        });
    }
}

QCoro::Task<> SingleInstance::answerCommand(QLocalSocket* socket, ForwardedCommand command) {
    QPointer<QLocalSocket> alive(socket);
    CommandOutcome outcome;
    if (commandHandler_) {
        outcome = co_await commandHandler_(std::move(command));
    } else {
        outcome.status = 1;
        outcome.err = "zelvan-cli: the window takes no commands\n";
    }
    if (!alive) {
        co_return;  // the client went away; the command was carried out all the same
    }
    alive->write(owner_protocol::encodeOutcome(outcome));
    alive->disconnectFromServer();
}

}  // namespace zelvan::host
