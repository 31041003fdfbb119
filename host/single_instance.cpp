#include "host/single_instance.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include "host/single_instance_windows.h"
#endif

namespace zelvan::host {
namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kAttempts = 5;

QString runtimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

#ifdef Q_OS_WIN
// Windows allows one copy per logon session, also over another data folder: that copy comes to
// the front instead.
bool sessionTakenByAnotherCopy() {
    if (win::holdSessionMutex()) {
        return false;
    }
    win::activateRunningCopy();
    return true;
}
#endif

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), socketPath_(runtimeFolder() + "/" + key + ".sock") {
    lock_ = std::make_unique<QLockFile>(runtimeFolder() + "/" + key + ".lock");
    // A live first copy never lets go; a dead one is recognised by its process id.
    lock_->setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(const QStringList& links) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (lock_->tryLock(0)) {
#ifdef Q_OS_WIN
            if (sessionTakenByAnotherCopy()) {
                return false;
            }
#endif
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
#ifdef Q_OS_WIN
    if (sessionTakenByAnotherCopy()) {
        return false;
    }
#endif
    // Neither the lock nor the first copy answers: run rather than refuse to start.
    qWarning().noquote() << "single instance: the running copy does not answer; starting anyway";
    return true;
}

bool SingleInstance::sendTo(const QStringList& links) {
#ifdef Q_OS_WIN
    win::allowRunningCopyToComeForward();
#endif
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
        connect(socket, &QLocalSocket::readyRead, socket,
                [socket, buffer] { buffer->append(socket->readAll()); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            QDataStream in(*buffer);
            QStringList links;
            in >> links;
            if (in.status() != QDataStream::Ok) {
                links.clear();  // a damaged message still brings the window up
            }
            socket->deleteLater();
            emit activated(links);
        });
    }
}

}  // namespace zelvan::host
