#pragma once
// What Notifications needs of the system: showing a notification and hearing about clicks on it.
// Windows implements it with toasts, Linux with the desktop's notification server on the session
// bus; tests use a fake.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelvan {

class NotificationService {
public:
    // How the application presents itself to the system's notification service.
    struct Identity {
        std::string appName;
        std::string appId;
        // Windows: the class id of the object the system calls back on a click. Fixed for good:
        // the system keeps it in its registration of the application.
        std::string guid;
    };

    // Receives the payload of a clicked notification; called on the event loop.
    using ClickHandler = std::function<void(const std::string& payload)>;

    virtual ~NotificationService() = default;

    // Registers the application and starts listening for clicks; a later call replaces the
    // handler and never makes one click reach two handlers. Throws when the system's service
    // cannot be reached; it may be called again later.
    virtual QCoro::Task<> setUp(Identity identity, ClickHandler onClick) = 0;

    // The payload of the notification whose click started this process; absent when the
    // process was started some other way. Asked after setUp.
    virtual QCoro::Task<std::optional<std::string>> launchPayload() = 0;

    // Shows a notification. A second one with the same id replaces the first where the system
    // allows it. A click reaches the handler only when a payload is given.
    virtual QCoro::Task<> show(std::int64_t id, std::string title, std::string body,
                               std::optional<std::string> payload) = 0;
};

using NotificationServiceFactory = std::function<std::unique_ptr<NotificationService>()>;

// The system's own service: toasts on Windows, the session bus's notification server on Linux.
std::unique_ptr<NotificationService> makeSystemNotificationService();

// Opens a web address in the default browser or the application registered for its scheme;
// false when the system refused. The host passes QDesktopServices::openUrl; services stay free of
// Qt Gui.
using UrlLauncher = std::function<QCoro::Task<bool>(std::string url)>;

}  // namespace zelvan
