#include "ui/connection_view_model.h"

#include "async/detach.h"
#include "services/controller/app_controller.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {

ConnectionViewModel::ConnectionViewModel(AppController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    connect(&controller_, &AppController::statusChanged, this, &ConnectionViewModel::readStatus);
    connect(&controller_, &AppController::changed, this, [this] {
        readStatus();
        readSelection();
    });
    readStatus();
    readSelection();
}

ConnectionViewModel* ConnectionViewModel::create(QQmlEngine*, QJSEngine*) {
    return new ConnectionViewModel(singletonController());
}

void ConnectionViewModel::readStatus() {
    const CoreStatus& status = controller_.status();
    const State state = status.connected()    ? Connected
                        : status.connecting() ? Connecting
                                              : Disconnected;
    if (assign(state_, state)) {
        emit stateChanged();
    }
    bool differs = assign(duration_, QString::fromStdString(status.duration));
    differs = assign(uploadSpeed_, static_cast<double>(status.uploadSpeed)) || differs;
    differs = assign(downloadSpeed_, static_cast<double>(status.downloadSpeed)) || differs;
    if (differs) {
        emit statusChanged();
    }
}

void ConnectionViewModel::readSelection() {
    const ServerItem* server = controller_.currentServer();
    const Subscription* sub = controller_.selectedSub();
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
    detach(controller_.toggle(), "toggle: ");
}

}  // namespace zelvan::ui
