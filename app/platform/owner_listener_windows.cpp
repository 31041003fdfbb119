/*
 * Accepts connections on a Qt local server and passes on those whose peer ownerPeerIsThisUser
 * confirms. Each newConnection signal drains the pending queue; a refused socket is aborted, an
 * accepted one goes out through the accepted signal.
 */
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/owner_listener.h"
#include "platform/owner_peer.h"

namespace zelvan {

struct OwnerListener::Impl {
    QLocalServer server;
};

OwnerListener::OwnerListener(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {
    // The pipe is made with an access list for the user alone.
    impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&impl_->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = impl_->server.nextPendingConnection()) {
            if (!ownerPeerIsThisUser(static_cast<std::intptr_t>(socket->socketDescriptor()))) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The server is the socket's parent until here and would delete it when destroyed;
            // from now on the listener owns it until a receiver reparents it.
            socket->setParent(this);
            emit accepted(socket);
        }
    });
}

OwnerListener::~OwnerListener() = default;

bool OwnerListener::listening() const {
    return impl_->server.isListening();
}

QString OwnerListener::listen(const QString& name) {
    impl_->server.close();
    QLocalServer::removeServer(name);
    if (!impl_->server.listen(name)) {
        return impl_->server.errorString();
    }
    return {};
}

void OwnerListener::close() {
    impl_->server.close();
}

}  // namespace zelvan
