#include "services/provider/notifications.h"

#include <QString>
#include <exception>
#include <utility>

#include "async/detach.h"
#include "async/diagnostics.h"
#include "async/latch.h"
#include "core/errors.h"
#include "core/external_link.h"

namespace zelvan {

struct Notifications::State {
    std::unique_ptr<NotificationService> service;
    UrlLauncher launcher;
    bool initialized_ = false;
    // Present while a set-up runs: calls that overlap it wait for its outcome instead of setting
    // the service up a second time.
    std::shared_ptr<Latch> settingUp;
};

Notifications::Notifications(std::unique_ptr<NotificationService> service, UrlLauncher openUrl)
    : state_(std::make_shared<State>()) {
    state_->service = std::move(service);
    state_->launcher = std::move(openUrl);
}

Notifications::~Notifications() = default;

bool Notifications::initialized() const {
    return state_->initialized_;
}

bool Notifications::hasService() const {
    return state_->service != nullptr;
}

QCoro::Task<> Notifications::init(bool requestPermission) {
    return initState(state_, requestPermission);
}

QCoro::Task<> Notifications::show(std::int64_t id, std::string title, std::string body,
                                  std::optional<std::string> openUrl) {
    return showState(state_, id, std::move(title), std::move(body), std::move(openUrl));
}

QCoro::Task<> Notifications::openPayload(std::string payload) {
    return openWith(state_->launcher, std::move(payload));
}

QCoro::Task<> Notifications::initState(std::shared_ptr<State> state, bool requestPermission) {
    while (state->settingUp) {
        // When that set-up fails, this call makes its own attempt.
        const std::shared_ptr<Latch> running = state->settingUp;
        co_await *running;
    }
    if (state->initialized_) {
        co_return;
    }
    if (!state->service) {
        state->initialized_ = true;
        co_return;
    }

    // Ends the set-up however this call ends, so that waiting calls always go on.
    struct Running {
        State& state;
        std::shared_ptr<Latch> latch = std::make_shared<Latch>();
        explicit Running(State& s) : state(s) { state.settingUp = latch; }
        ~Running() {
            state.settingUp.reset();
            latch->release();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(*state);

    // The service keeps the handler; a weak reference lets the owner go first. (Named locals,
    // not temporaries in the co_await expression: GCC 12 destroys those twice.)
    NotificationService::Identity identity{kAppName, kAppId, kGuid};
    NotificationService::ClickHandler onClick =
        [weak = std::weak_ptr<State>(state)](const std::string& payload) {
            if (const std::shared_ptr<State> alive = weak.lock()) {
                detach(openWith(alive->launcher, payload), "notification click: ");
            }
        };
    co_await state->service->setUp(std::move(identity), std::move(onClick));

    if (requestPermission) {
        // The desktop asks no permission to show notifications; what is left is the click that
        // may have started the application. A failure here must not undo the set-up.
        try {
            if (const std::optional<std::string> payload =
                    co_await state->service->launchPayload()) {
                co_await openWith(state->launcher, *payload);
            }
        } catch (...) {
            debugLine("notifications: start-up click: " + errorText(std::current_exception()));
        }
    }
    state->initialized_ = true;
}

QCoro::Task<> Notifications::showState(std::shared_ptr<State> state, std::int64_t id,
                                       std::string title, std::string body,
                                       std::optional<std::string> openUrl) {
    co_await initState(state, true);
    if (!state->service) {
        debugLine("notifications: no notification service; notification " + std::to_string(id) +
                  " not shown");
        co_return;
    }
    if (title.empty()) {
        title = kDefaultTitle;
    }
    co_await state->service->show(id, std::move(title), std::move(body), std::move(openUrl));
}

QCoro::Task<> Notifications::openWith(UrlLauncher launcher, std::string payload) {
    if (payload.empty() || !launcher) {
        co_return;
    }
    if (!isOpenableLink(payload)) {
        debugLine("notifications: the clicked payload is no address to open");
        co_return;
    }
    // Awaited into a named local: GCC 12 leaks the launcher's task awaited inside a condition.
    const bool opened = co_await launcher(std::move(payload));
    if (!opened) {
        debugLine("notifications: the system did not open the clicked address");
    }
}

}  // namespace zelvan
