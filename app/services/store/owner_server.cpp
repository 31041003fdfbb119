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
    connect(&listener_, &OwnerListener::accepted, this, &OwnerServer::onConnection);
}

bool OwnerServer::listen(const QString& socketPath) {
    const QString failure = listener_.listen(socketPath);
    if (!failure.isEmpty()) {
        qWarning().noquote() << "owner socket: cannot listen on" << socketPath << ":" << failure;
        return false;
    }
    return true;
}

void OwnerServer::onConnection(QLocalSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    auto scanner = std::make_shared<owner_protocol::MessageScanner>();
    auto handled = std::make_shared<bool>(false);
    // The whole message, once it is there: a command is answered on the same connection, so its
    // sender cannot close it first as a later start of the window does.
    const auto take = [this, socket, buffer, scanner, handled](bool closed) {
        if (*handled) {
            return;
        }
        buffer->append(socket->readAll());
        const owner_protocol::MessageScanner::State state = scanner->scan(*buffer);
        if (state == owner_protocol::MessageScanner::State::TooLarge) {
            *handled = true;
            CommandOutcome refused;
            refused.status = 1;
            refused.err = "zelvan-cli: the command is larger than " +
                          QByteArray::number(owner_protocol::kMaxMessageBytes / (1024 * 1024)) +
                          " MB and was not carried out\n";
            socket->write(owner_protocol::encodeOutcome(refused));
            socket->disconnectFromServer();
            buffer->clear();
            return;
        }
        if (state == owner_protocol::MessageScanner::State::Incomplete && !closed) {
            return;  // more is on its way
        }
        *handled = true;
        QStringList message;
        if (state == owner_protocol::MessageScanner::State::Complete) {
            QDataStream in(*buffer);
            in >> message;
            if (in.status() != QDataStream::Ok) {
                message.clear();
            }
        }
        buffer->clear();
        if (std::optional<ForwardedCommand> command = owner_protocol::decodeCommand(message)) {
            detach(answer(socket, std::move(*command)), "command: ");
            return;
        }
        // A damaged message still brings the window up.
        socket->disconnectFromServer();
        emit linksReceived(message);
    };
    connect(socket, &QLocalSocket::readyRead, socket, [take] { take(false); });
    connect(socket, &QLocalSocket::disconnected, this, [socket, take] {
        take(true);
        socket->deleteLater();
    });
}

QCoro::Task<> OwnerServer::finish(std::chrono::milliseconds limit) {
    QPointer<OwnerServer> self(this);
    listener_.close();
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
