// Push commands from the provider platform (the poller shows the messages).

#include <QPointer>

#include "core/errors.h"
#include "services/controller/app_controller.h"

namespace zelvan {
namespace {

// The configuration text by which a server is recognised after a refresh.
std::optional<std::string> configText(const ServerItem* server) {
    if (server == nullptr) {
        return std::nullopt;
    }
    return server->link ? server->link : server->json;
}

}  // namespace

QCoro::Task<> AppController::pollPush() {
    if (push_) {
        co_await push_->pollOnce();
    }
}

QCoro::Task<std::vector<PushMessage>> AppController::pushNow() {
    if (!push_) {
        throw ApiException(platformMissingText());
    }
    std::vector<PushMessage> shown = co_await push_->poll();
    co_return shown;
}

QCoro::Task<> AppController::runPushCommand(PushMessage message) {
    if (message.command != PushCommand::Refresh) {
        co_return;
    }
    QPointer<AppController> self(this);
    std::vector<std::string> ids;
    for (const Subscription& sub : list_.all()) {
        if (!sub.url.empty() && sub.provider && sub.provider->provider == message.provider) {
            ids.push_back(sub.id);
        }
    }
    for (const std::string& id : ids) {
        const Subscription* selected = list_.selected();
        const std::optional<std::string> before =
            selected != nullptr && selected->id == id && tunnelActive(connection_.state())
                ? configText(list_.currentServer())
                : std::nullopt;
        co_await updates_.refresh(id, true);
        if (!self || disposed_) {
            co_return;
        }
        if (!before) {
            continue;
        }
        // The seller moved the server in use: connect to what is there now.
        selected = list_.selected();
        const std::optional<std::string> after = configText(list_.currentServer());
        if (selected != nullptr && selected->id == id && tunnelActive(connection_.state()) &&
            after && after != before) {
            co_await connection_.reconnect();
            if (!self) {
                co_return;
            }
        }
    }
}

}  // namespace zelvan
