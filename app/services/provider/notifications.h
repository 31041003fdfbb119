#pragma once
// System notifications: the provider platform's push messages and the tray hint. A notification
// may carry a web address that a click opens, also when the click starts the application.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/notification_service.h"

namespace zelvan {

class Latch;

class Notifications {
public:
    static constexpr const char* kAppName = "Zelvan";
    static constexpr const char* kAppId = "Zelvan.App";
    // The application's class id for notification clicks. Never change it: the system keeps it
    // with its registration of the application, and a new one orphans that registration.
    static constexpr const char* kGuid = "54c16812-21b8-4f09-a0cb-1798d5217e9c";
    // Shown for a notification without a title.
    static constexpr const char* kDefaultTitle = "VPN";

    // Without a service nothing is ever shown: init succeeds at once and show does nothing
    // (the command-line tool has no desktop to show on). Without a launcher clicks open
    // nothing.
    explicit Notifications(std::unique_ptr<NotificationService> service = nullptr,
                           UrlLauncher openUrl = {});
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Sets the service up once; with requestPermission, a notification click that started the
    // application is then opened. A set-up failure is raised and the next call tries again.
    // Calls that overlap share one set-up.
    QCoro::Task<> init(bool requestPermission = true);

    // Shows a notification, setting the service up first when needed; an empty title becomes
    // "VPN". A click opens openUrl.
    QCoro::Task<> show(std::int64_t id, std::string title, std::string body,
                       std::optional<std::string> openUrl = std::nullopt);

    // Opens a clicked notification's payload when it is an absolute URI; anything else is
    // ignored.
    QCoro::Task<> openPayload(std::string payload);

    bool initialized() const;
    bool hasService() const;

private:
    // Shared with running coroutines and the click handler, so that neither outlives what it
    // uses when the owner goes first.
    struct State;
    static QCoro::Task<> initState(std::shared_ptr<State> state, bool requestPermission);
    static QCoro::Task<> showState(std::shared_ptr<State> state, std::int64_t id, std::string title,
                                   std::string body, std::optional<std::string> openUrl);
    static QCoro::Task<> openWith(UrlLauncher launcher, std::string payload);

    std::shared_ptr<State> state_;
};

}  // namespace zelvan
