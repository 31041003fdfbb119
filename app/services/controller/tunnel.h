#pragma once
// What screens, the tray and the command-line tool may do with the tunnel: read where it stands
// and what it carries, and ask it to connect, disconnect or end for good. Connection is the one
// implementation; its engine and its reconnects stay the controller's.

#include <QCoro/QCoroTask>
#include <QObject>

#include "core/connection/tunnel_state.h"
#include "core/outcome.h"
#include "models/core_status.h"

namespace zelvan {

class Tunnel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Where the tunnel stands, with its server, its start or its failure.
    virtual const TunnelState& state() const = 0;
    // The running tunnel's time and speeds; a fresh record while none runs.
    virtual const CoreStatus& traffic() const = 0;

    // Each returns once its request has settled, with its outcome; a failed tunnel also stays
    // in state() as an error until the user acts. (Named apart from QObject's connect and
    // disconnect.)
    virtual QCoro::Task<Outcome> connectTunnel() = 0;
    virtual QCoro::Task<Outcome> disconnectTunnel() = 0;
    // Disconnects when connected or connecting, connects otherwise.
    virtual QCoro::Task<Outcome> toggle() = 0;
    // The program ends: the tunnel goes and nothing may start it again.
    virtual QCoro::Task<> quit() = 0;
    // A block of traffic outside the VPN is still in place from a run that ended without
    // disconnecting; connecting again or unblock() ends it.
    virtual bool blockLeftBehind() const = 0;
    virtual QCoro::Task<Outcome> unblock() = 0;

signals:
    // The tunnel's state changed.
    void stateChanged();
    // The running tunnel's time and speeds changed (once a second while connected).
    void trafficChanged();
    // blockLeftBehind() changed.
    void blockLeftBehindChanged();
};

}  // namespace zelvan
