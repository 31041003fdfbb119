#include "support/delay_relay.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace zelvan::testing {
namespace {

// Copies what `from` receives to `to` after `delay`, keeping the order of chunks.
void forward(QTcpSocket* from, QTcpSocket* to, std::chrono::milliseconds delay) {
    // Either side may go away first; the guards see it.
    const QPointer<QTcpSocket> peer(to);
    QObject::connect(from, &QTcpSocket::readyRead, from, [from, peer, delay] {
        const QByteArray chunk = from->readAll();
        if (peer) {
            QTimer::singleShot(delay, peer, [peer, chunk] {
                if (peer && peer->state() != QAbstractSocket::UnconnectedState) {
                    peer->write(chunk);
                }
            });
        }
    });
    // A close travels with the same delay, after the data before it.
    QObject::connect(from, &QTcpSocket::disconnected, from, [from, peer, delay] {
        if (peer) {
            QTimer::singleShot(delay, peer, [peer] {
                if (peer) {
                    peer->disconnectFromHost();
                }
            });
        }
        from->deleteLater();
    });
}

}  // namespace

DelayRelay::DelayRelay(quint16 targetPort, std::chrono::milliseconds delay)
    : targetPort_(targetPort), delay_(delay) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, &DelayRelay::accept);
}

void DelayRelay::accept() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto* upstream = new QTcpSocket(this);
        client->setParent(this);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        forward(client, upstream, delay_);
        forward(upstream, client, delay_);
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    }
}

}  // namespace zelvan::testing
