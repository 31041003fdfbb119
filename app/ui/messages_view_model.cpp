/*
 * Forwards the message signals of the controller and of AppState as one signal for QML. It stores
 * nothing, so a message raised while no handler is connected is not repeated later.
 */
#include "ui/messages_view_model.h"

#include "services/controller/app_controller.h"
#include "ui/app_state.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {

MessagesViewModel::MessagesViewModel(AppController& controller, AppState& app, QObject* parent)
    : QObject(parent) {
    connect(&controller, &AppController::message, this, &MessagesViewModel::message);
    connect(&app, &AppState::message, this, &MessagesViewModel::message);
}

MessagesViewModel* MessagesViewModel::create(QQmlEngine*, QJSEngine*) {
    return new MessagesViewModel(singletonController(), *AppState::instance());
}

}  // namespace zelvan::ui
