/*
 * Mirrors the tunnel and the current selection into plain fields that QML bindings read, one group
 * of fields per notify signal. Each read slot runs on a signal from the controller or the tunnel,
 * copies the fresh values over the old ones and emits its group's signal only when something
 * differed. User requests go the other way: they are passed to the tunnel and the result is handed
 * to reportOutcome, while the fields change only through the read slots.
 */
#include "ui/connection_view_model.h"

#include "services/controller/app_controller.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {
namespace {

// Maps the variant to the QML enum; an alternative that none of the tests match comes out as
// Disconnected.
ConnectionViewModel::State stateOf(const TunnelState& tunnel) {
    if (std::holds_alternative<tunnel::Connecting>(tunnel)) {
        return ConnectionViewModel::Connecting;
    }
    if (std::holds_alternative<tunnel::Connected>(tunnel)) {
        return ConnectionViewModel::Connected;
    }
    if (std::holds_alternative<tunnel::Disconnecting>(tunnel)) {
        return ConnectionViewModel::Disconnecting;
    }
    if (std::holds_alternative<tunnel::Error>(tunnel)) {
        return ConnectionViewModel::Error;
    }
    return ConnectionViewModel::Disconnected;
}

}  // namespace

ConnectionViewModel::ConnectionViewModel(AppController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    connect(&controller_.tunnel(), &Tunnel::stateChanged, this, &ConnectionViewModel::readState);
    connect(&controller_.tunnel(), &Tunnel::trafficChanged, this,
            &ConnectionViewModel::readTraffic);
    connect(&controller_, &AppController::changed, this, &ConnectionViewModel::readSelection);
    // Forwarded signal to signal, because blockLeftBehind() reads the tunnel directly and there is
    // no copy here to refresh.
    connect(&controller_.tunnel(), &Tunnel::blockLeftBehindChanged, this,
            &ConnectionViewModel::blockLeftBehindChanged);
    // The slots otherwise run only on later changes, so the fields need this first fill.
    readState();
    readTraffic();
    readSelection();
}

ConnectionViewModel* ConnectionViewModel::create(QQmlEngine*, QJSEngine*) {
    return new ConnectionViewModel(singletonController());
}

void ConnectionViewModel::readState() {
    const TunnelState& tunnel = controller_.tunnel().state();
    // Null outside the error state, which empties the error text and clears errorHasLogs_ below,
    // so no old failure lingers.
    const auto* error = std::get_if<tunnel::Error>(&tunnel);
    bool differs = assign(state_, stateOf(tunnel));
    // In these chains assign stands left of ||, so it runs even when differs is already true; the
    // other way round, a changed state would leave the server and the error text stale.
    differs =
        assign(tunnelServer_, QString::fromStdString(zelvan::tunnelServer(tunnel))) || differs;
    differs =
        assign(errorText_, error ? QString::fromStdString(error->failure.cause) : QString()) ||
        differs;
    differs = assign(errorHasLogs_, error != nullptr && error->failure.logsHelp()) || differs;
    if (differs) {
        emit stateChanged();
    }
}

void ConnectionViewModel::readTraffic() {
    const CoreStatus& traffic = controller_.tunnel().traffic();
    bool differs = assign(duration_, QString::fromStdString(traffic.duration));
    differs = assign(uploadSpeed_, static_cast<double>(traffic.uploadSpeed)) || differs;
    differs = assign(downloadSpeed_, static_cast<double>(traffic.downloadSpeed)) || differs;
    if (differs) {
        emit statusChanged();
    }
}

void ConnectionViewModel::readSelection() {
    const ServerItem* server = controller_.list().currentServer();
    const Subscription* sub = controller_.list().selected();
    bool differs = assign(hasServer_, server != nullptr);
    differs =
        assign(serverName_, server ? QString::fromStdString(server->name) : QString()) || differs;
    differs =
        assign(selectedSubName_, sub ? QString::fromStdString(sub->name) : QString()) || differs;
    if (differs) {
        emit selectionChanged();
    }
}

void ConnectionViewModel::toggle() {
    reportOutcome(this, controller_.tunnel().toggle(), "toggle: ");
}

void ConnectionViewModel::dismissError() {
    // Keeps a call made in another state from disconnecting a running tunnel.
    if (state_ == Error) {
        reportOutcome(this, controller_.tunnel().disconnectTunnel(), "dismiss: ");
    }
}

bool ConnectionViewModel::blockLeftBehind() const {
    return controller_.tunnel().blockLeftBehind();
}

void ConnectionViewModel::unblock() {
    reportOutcome(this, controller_.tunnel().unblock(), "unblock: ");
}

QString ConnectionViewModel::logs() const {
    return QString::fromStdString(controller_.coreLogs());
}

}  // namespace zelvan::ui
