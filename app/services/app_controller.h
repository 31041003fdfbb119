#pragma once
// The one application object: subscriptions, selection, settings, connection status and the
// pending user message. Screens, the tray and the command-line tool read its state and call its
// operations; it tells them about every change through changed().

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/device_description.h"
#include "models/app_settings.h"
#include "models/core_status.h"
#include "models/subscription.h"
#include "services/storage.h"
#include "services/vpn_engine.h"

namespace zelvan {

// Every key the program keeps in the secure store.
namespace store_keys {
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kSubscriptions = "subscriptions";
inline constexpr const char* kSelected = "selected";
inline constexpr const char* kOnboarded = "onboarded";
inline constexpr const char* kCollapsed = "collapsed";
inline constexpr const char* kLastPushId = "last_push_id";
inline constexpr const char* kDeviceToken = "device_token";
inline constexpr const char* kDeviceSecretKey = "device_sk";
inline constexpr const char* kHwid = "hwid";
inline constexpr const char* kTrayHintShown = "tray_hint_shown";
}  // namespace store_keys

class AppController : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Where the secure store keeps its values.
        std::filesystem::path dataFolder = SecureStore::defaultFolder();
        // Makes the engine on first use; without one, connecting fails with a clear message.
        EngineFactory engineFactory;
        // The operating system's description of itself.
        std::function<DeviceFacts()> deviceFacts;
        std::string deviceOs;
    };

    explicit AppController(Options options, QObject* parent = nullptr);
    ~AppController() override;

    // Start-up: loads settings, subscriptions, selection and view state, prepares the engine,
    // then marks the controller ready. Fails when the store cannot be read.
    QCoro::Task<> init();

    // --- state read by screens
    SecureStore& store() { return store_; }
    // Settings screens edit this record in place, then call saveSettings().
    AppSettings& settings() { return settings_; }
    const AppSettings& settings() const { return settings_; }
    const DeviceInfo& deviceInfo() const { return deviceInfo_; }
    const std::vector<Subscription>& subscriptions() const { return subscriptions_; }
    const std::optional<std::string>& selectedId() const { return selectedId_; }
    std::int64_t selectedIndex() const { return selectedIndex_; }
    bool onboarded() const { return onboarded_; }
    bool ready() const { return ready_; }
    const std::set<std::string>& pingingIds() const { return pingingIds_; }
    const std::set<std::string>& refreshingIds() const { return refreshingIds_; }
    const std::set<std::string>& collapsedIds() const { return collapsedIds_; }
    const std::optional<bool>& messageOk() const { return messageOk_; }
    const std::optional<std::string>& lastMessage() const { return lastMessage_; }
    const CoreStatus& status() const { return status_; }
    std::int64_t lastPushId() const { return _lastPushId; }

    // The selected subscription, else the first one; absent when there is none.
    const Subscription* selectedSub() const;
    // The selected server, its index clamped into the selected subscription's servers.
    const ServerItem* currentServer() const;

    // The engine, made on first use.
    VpnEngine& engine();

    // --- operations
    QCoro::Task<> select(std::string subscriptionId, std::int64_t index);
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> toggle();
    QCoro::Task<> saveSettings(bool reconnect = false);
    QCoro::Task<> finishOnboarding();
    // Cancels the latency run of one subscription, or every run.
    void cancelPing(std::optional<std::string> subscriptionId = std::nullopt);
    // Returns the pending message and clears it; messageOk keeps its value.
    std::optional<std::string> takeMessage();
    // Shows a user message: ok for a success, false for a failure.
    void _toast(std::string text, bool ok);
    // Releases the listeners and stops the timers; does not disconnect.
    void dispose();

    // Persists the subscriptions and the selection.
    QCoro::Task<> _save();
    // The engine's status callback.
    void _onStatus(const CoreStatus& status);

signals:
    // Any state above changed.
    void changed();

private:
    void notifyListeners();
    // Reads a stored record; keeps an unreadable text under a backup key before anything can
    // overwrite it.
    QCoro::Task<> backUpUnreadable(std::string key, std::string text, std::string reason);
    QCoro::Task<> reconnect();

    Options options_;
    SecureStore store_;
    std::unique_ptr<VpnEngine> engine_;
    AppSettings settings_;
    DeviceInfo deviceInfo_;
    std::vector<Subscription> subscriptions_;
    std::optional<std::string> selectedId_;
    std::int64_t selectedIndex_ = 0;
    bool onboarded_ = false;
    bool ready_ = false;
    std::set<std::string> pingingIds_;
    std::set<std::string> refreshingIds_;
    std::set<std::string> collapsedIds_;
    std::map<std::string, std::int64_t> _pingGeneration;
    std::optional<std::string> message_;
    std::optional<bool> messageOk_;
    std::optional<std::string> lastMessage_;
    CoreStatus status_;
    std::int64_t _lastPushId = 0;
    bool _disposed = false;
    bool _userStopped = false;
};

}  // namespace zelvan
