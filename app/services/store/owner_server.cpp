#include "services/store/owner_server.h"

#include <QCoro/QCoroTimer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QLocalSocket>
#include <QPointer>
#include <memory>

#include "async/detach.h"

namespace zelvan {

OwnerServer::OwnerServer(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &OwnerServer::onConnection);
}

bool OwnerServer::listen(const QString& socketPath) {
    // A socket file left by a copy that crashed would block listening.
    QLocalServer::removeServer(socketPath);
    if (!server_.listen(socketPath)) {
        qWarning().noquote() << "owner socket: cannot listen on" << socketPath << ":"
                             << server_.errorString();
        return false;
    }
    return true;
}

void OwnerServer::onConnection() {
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
                    detach(answer(socket, std::move(*command)), "command: ");
                    return;
                }
            } else {
                message.clear();  // a damaged message still brings the window up
            }
            socket->disconnectFromServer();
            emit linksReceived(message);
        };
        connect(socket, &QLocalSocket::readyRead, socket, [take] { take(false); });
        connect(socket, &QLocalSocket::disconnected, this, [socket, take] {
            take(true);
            socket->deleteLater();
        });
    }
}

QCoro::Task<> OwnerServer::finish(std::chrono::milliseconds limit) {
    QPointer<OwnerServer> self(this);
    server_.close();
    const QDeadlineTimer deadline(limit);
    while (self && answering_ > 0 && !deadline.hasExpired()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
}

QCoro::Task<> OwnerServer::answer(QLocalSocket* socket, ForwardedCommand command) {
    QPointer<QLocalSocket> alive(socket);
    ++answering_;
    // Counted until the answer has left: the client reads it after the socket closes.
    connect(socket, &QObject::destroyed, this, [this] { --answering_; });
    CommandOutcome outcome;
    if (commandHandler_) {
        outcome = co_await commandHandler_(std::move(command));
    } else {
        outcome.status = 1;
        outcome.err = "zelvan-cli: the owner of this data folder takes no commands\n";
    }
    if (!alive) {
        co_return;  // the client went away; the command was carried out all the same
    }
    alive->write(owner_protocol::encodeOutcome(outcome));
    alive->disconnectFromServer();
}

}  // namespace zelvan
