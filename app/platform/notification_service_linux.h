#pragma once
// Linux: notifications through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). A click arrives as the "default" action of a notification that carries a
// payload; the server's ids are mapped back to ours.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

#include "platform/notification_service.h"

namespace zelvan {

class DBusNotificationService : public QObject, public NotificationService {
    Q_OBJECT

public:
    // How long the server may take to answer one call.
    static constexpr int kCallTimeoutMs = 10'000;
    // Bubbles remembered for clicks; a server that never reports them closed cannot make the
    // map grow without end.
    static constexpr std::size_t kRemembered = 64;

    explicit DBusNotificationService(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QObject* parent = nullptr);

    // Throws MessageError when the bus or the notification server does not answer.
    QCoro::Task<> setUp(Identity identity, ClickHandler onClick) override;
    // Always absent: the server cannot start an application that is not running.
    QCoro::Task<std::optional<std::string>> launchPayload() override;
    // Throws MessageError when the server refuses the notification.
    QCoro::Task<> show(std::int64_t id, std::string title, std::string body,
                       std::optional<std::string> payload) override;

private slots:
    void onActionInvoked(uint serverId, const QString& action);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown {
        std::int64_t id = 0;
        std::optional<std::string> payload;
    };

    void forget(uint serverId);
    // Another server took over (or the old one restarted): its ids mean other bubbles now.
    void forgetAll();

    QDBusConnection bus_;
    QString appName_;
    ClickHandler onClick_;
    bool listening_ = false;
    // The server reads the body as markup; plain texts are escaped then.
    bool bodyMarkup_ = false;
    QDBusServiceWatcher ownerWatcher_;
    std::map<std::int64_t, uint> serverIds_;  // our id → the server's id of its bubble
    std::map<uint, Shown> shown_;             // the server's id → our id and payload
};

}  // namespace zelvan
