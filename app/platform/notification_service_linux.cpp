/*
 * Shows desktop notifications over D-Bus and brings clicks on them back as payloads. setUp probes
 * the server, stores the handler and subscribes to the server's signals; show sends the
 * notification and records the server's id in two maps that mirror each other. Signals carry only
 * the server's id, so a click finds its payload through shown_. Entries go when a bubble closes,
 * is superseded or is pushed out by newer ones, and when the server changes owner. setUp comes
 * before show, which uses the application name and markup setting it stores.
 */
#include "platform/notification_service_linux.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <utility>

#include "async/signal_wait.h"
#include "core/errors.h"
#include "core/lang.h"

namespace zelvan {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The launcher entry the desktop finds the application's name and icon in.
const QString kDesktopEntry = QStringLiteral("zelvan");
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage method(const QString& name) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, name);
}

// The server's answer, or an error message when it gave none in time.
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage call) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, DBusNotificationService::kCallTimeoutMs));
    if (!watcher.isFinished()) {
        // The call's own time-out ends it first; this limit only guards against a lost reply.
        const auto limit = std::chrono::milliseconds(DBusNotificationService::kCallTimeoutMs * 2);
        if (!co_await SignalWait::wait(&watcher, &QDBusPendingCallWatcher::finished, limit)) {
            // Silence is shaped as an error reply, so callers need to check only the message type.
            co_return call.createErrorReply(QDBusError::Timeout,
                                            QStringLiteral("no answer from the server"));
        }
    }
    co_return watcher.reply();
}

std::string unavailable(const QString& reason) {
    return zelvan::tr("Системные уведомления недоступны: ",
                      "System notifications are not available: ") +
           reason.toStdString();
}

}  // namespace

DBusNotificationService::DBusNotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      ownerWatcher_(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&ownerWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { forgetAll(); });
}

QCoro::Task<> DBusNotificationService::setUp(Identity identity, ClickHandler onClick) {
    if (!bus_.isConnected()) {
        throw MessageError(unavailable(bus_.lastError().message()));
    }
    // Asking for the capabilities proves that a server answers (or is started by the bus).
    const QDBusMessage reply = co_await ask(bus_, method(QStringLiteral("GetCapabilities")));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw MessageError(unavailable(reply.errorMessage()));
    }
    // An empty reply yields an empty list here, which means plain text.
    bodyMarkup_ = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    appName_ = QString::fromStdString(identity.appName);
    // Stored before the listening_ check, so a later setUp swaps the handler while the existing
    // subscriptions stay as they are.
    onClick_ = std::move(onClick);
    if (listening_) {
        co_return;
    }
    // Only signals of the server's current owner count, not those of any other bus client.
    const bool actions = bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                      this, SLOT(onActionInvoked(uint, QString)));
    const bool closed =
        bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
    // Both subscriptions or neither: listening_ stays false after a failure, and a half left
    // connected would be connected a second time by the next setUp.
    if (!actions || !closed) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
        throw MessageError(unavailable(bus_.lastError().message()));
    }
    listening_ = true;
}

QCoro::Task<std::optional<std::string>> DBusNotificationService::launchPayload() {
    co_return std::nullopt;
}

QCoro::Task<> DBusNotificationService::show(std::int64_t id, std::string title, std::string body,
                                            std::optional<std::string> payload) {
    QStringList actions;
    // Actions go as pairs of key and label. Without a payload, or with an empty one, the list
    // stays empty and the bubble offers nothing to click.
    if (payload && !payload->empty()) {
        actions << kDefaultAction << QString::fromStdString(zelvan::tr("Открыть", "Open"));
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    const auto known = serverIds_.find(id);
    // 0 asks for a new bubble. If our id 7 is on screen as the server's 12, showing 7 again sends
    // 12.
    const uint replaces = known != serverIds_.end() ? known->second : 0;
    QString bodyText = QString::fromStdString(body);
    if (bodyMarkup_) {
        bodyText = bodyText.toHtmlEscaped();
    }

    QDBusMessage call = method(QStringLiteral("Notify"));
    // The order and types are fixed by Notify's signature: the empty string is the icon, and the
    // 32-bit -1 leaves the display time to the server.
    call << appName_ << replaces << QString() << QString::fromStdString(title) << bodyText
         << actions << hints << qint32{-1};
    const QDBusMessage reply = co_await ask(bus_, call);
    // Thrown before either map is touched, so an earlier bubble with this id keeps its entry and
    // its click.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        throw MessageError(
            zelvan::tr("Не удалось показать уведомление: ", "Could not show the notification: ") +
            reply.errorMessage().toStdString());
    }
    const uint serverId = reply.arguments().constFirst().toUInt();
    // The server opened a new bubble instead of replacing: when 7 moves from 12 to 15, the entries
    // for 12 go before those for 15 are written.
    if (replaces != 0 && replaces != serverId) {
        forget(replaces);
    }
    // A server that reuses a closed bubble's id for another notification.
    if (const auto earlier = shown_.find(serverId);
        earlier != shown_.end() && earlier->second.id != id) {
        // If 12 belonged to our 7 and now shows our 9, the link from 7 must go, or the next show
        // of 7 would replace the bubble of 9.
        serverIds_.erase(earlier->second.id);
    }
    serverIds_[id] = serverId;
    shown_[serverId] = Shown{id, std::move(payload)};
    // Servers count their ids up: the smallest belongs to the oldest bubble.
    while (shown_.size() > kRemembered) {
        forget(shown_.begin()->first);
    }
}

void DBusNotificationService::forgetAll() {
    serverIds_.clear();
    shown_.clear();
}

void DBusNotificationService::onActionInvoked(uint serverId, const QString& action) {
    if (action != kDefaultAction || !onClick_) {
        return;
    }
    const auto found = shown_.find(serverId);
    // An id without an entry is one of another program's bubbles or one already forgotten.
    if (found == shown_.end() || !found->second.payload) {
        return;
    }
    // A copy: the handler may show another notification and change the map.
    const std::string payload = *found->second.payload;
    onClick_(payload);
}

void DBusNotificationService::onNotificationClosed(uint serverId, uint /*reason*/) {
    forget(serverId);
}

void DBusNotificationService::forget(uint serverId) {
    const auto found = shown_.find(serverId);
    if (found == shown_.end()) {
        return;
    }
    const auto ours = serverIds_.find(found->second.id);
    // Our id may already point to a newer bubble; the link is erased only while it still names the
    // one being forgotten, so a late close of 12 leaves 7 linked to 15.
    if (ours != serverIds_.end() && ours->second == serverId) {
        serverIds_.erase(ours);
    }
    shown_.erase(found);
}

std::unique_ptr<NotificationService> makeSystemNotificationService() {
    // Uses the session bus by default; a missing connection shows up only in setUp, as an
    // exception.
    return std::make_unique<DBusNotificationService>();
}

}  // namespace zelvan
