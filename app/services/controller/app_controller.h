#pragma once
// The one application object: it makes the owners of the subscriptions, the tunnel, the latency
// runs, adding and refreshing, and wires them together; it keeps the settings and the device.
// Screens, the tray and the command-line tool read the owners through the small views below and
// call the operations that span several of them here.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/describe/device_description.h"
#include "core/outcome.h"
#include "models/app_settings.h"
#include "models/core_status.h"
#include "models/push_message.h"
#include "models/subscription.h"
#include "services/controller/connection.h"
#include "services/controller/latency_scheduler.h"
#include "services/controller/subscription_updates.h"
#include "services/controller/tunnel.h"
#include "services/controller/view_state.h"
#include "services/engine/vpn_engine.h"
#include "services/provider/crypto_service.h"
#include "services/provider/notifications.h"
#include "services/provider/provider_platform.h"
#include "services/provider/push_poller.h"
#include "services/store/data_folder.h"
#include "services/store/storage.h"
#include "services/store/store_keys.h"
#include "services/subscriptions/subscription_list.h"
#include "services/subscriptions/subscription_service.h"

namespace zelvan {

class AppController : public QObject {
    Q_OBJECT

public:
    // Every subscription is downloaded again this often.
    static constexpr std::chrono::milliseconds kRefreshInterval{1'800'000};
    // A latency probe that has not answered by then counts as failed (-1).
    static constexpr std::chrono::milliseconds kProbeLimit = LatencyScheduler::kProbeLimit;

    struct Options {
        // Where the secure store keeps its values.
        std::filesystem::path dataFolder = SecureStore::defaultFolder();
        // Own the data folder for the controller's whole life (the window): start-up waits until
        // no command-line client holds it.
        bool holdDataFolder = false;
        // Only read the store: nothing is written or made, not even the device identity, and no
        // platform is asked (zelvan-cli's reading commands, which hold no lock). hwid() is ""
        // then.
        bool readOnly = false;
        // Makes the engine on first use; without one, connecting fails with a clear message
        // and nothing is measured.
        EngineFactory engineFactory;
        // The firewall's block for "Block traffic outside the VPN"; without one a connect with
        // that setting fails, and no block is looked for at start-up.
        LockdownControl lockdown;
        // Makes the provider platform's client at start-up; without one, locked links are
        // refused and subscriptions carry no seller metadata.
        PlatformFactory platformFactory;
        // The operating system's description of itself.
        std::function<DeviceFacts()> deviceFacts;
        std::string deviceOs;
        // How subscriptions are downloaded (time limit, proxy).
        SubscriptionService::Options subscriptionOptions;
        // The clipboard as plain text; without one the clipboard counts as empty.
        std::function<std::string()> clipboardText;
        // Makes the system's notification service; without one nothing is ever shown (show()
        // does nothing) and start-up sets nothing up.
        NotificationServiceFactory notificationServiceFactory;
        // Opens the address that a clicked notification carries; without one clicks open
        // nothing.
        UrlLauncher openUrl;
        // Refresh every subscription at start-up and then every refreshInterval. Off for the
        // command-line tool, which runs one command and ends.
        bool backgroundRefresh = true;
        // Connect at start-up when the settings ask for it. Off for the command-line tool, which
        // connects only when told to.
        bool autoConnect = true;
        // Look at start-up for a block that a crash left behind, to offer ending it. Off for the
        // command-line tool: its one command ends before the firewall helper answers, and the
        // offer is the window's.
        bool findBlockLeftBehind = true;
        // Measure a subscription's servers right after adding it. Off for the command-line tool,
        // which measures only when told to.
        bool measureAdded = true;
        std::chrono::milliseconds refreshInterval = kRefreshInterval;
        std::chrono::milliseconds probeLimit = kProbeLimit;
        // Ask the provider platform for push messages at start-up and keep a long poll open for
        // the controller's whole life. Off for the command-line tool.
        bool pushPolling = true;
        PushPoller::Timing pushTiming;
    };

    explicit AppController(Options options, QObject* parent = nullptr);
    ~AppController() override;

    // Start-up: loads settings, subscriptions, selection and view state, prepares the engine,
    // then marks the controller ready. Fails when the store cannot be read.
    QCoro::Task<> init();

    // --- the owners that screens, the tray and the command-line tool talk to
    // The subscriptions and the selection, read only: they change through the operations
    // below and through updates().
    const SubscriptionList& list() const { return list_; }
    // Whether the first run is over and which subscriptions are collapsed.
    const ViewState& view() const { return view_; }
    // Where the tunnel stands; connecting, disconnecting and quitting.
    Tunnel& tunnel() { return connection_; }
    const Tunnel& tunnel() const { return connection_; }
    // The latency runs.
    LatencyScheduler& latency() { return latency_; }
    const LatencyScheduler& latency() const { return latency_; }
    // Adding and refreshing.
    SubscriptionUpdates& updates() { return updates_; }
    const SubscriptionUpdates& updates() const { return updates_; }

    // --- state read by screens
    // Changed only through updateSettings().
    const AppSettings& settings() const { return settings_; }
    // The settings as stored, read at once and before start-up, for the loading page's look;
    // absent when they cannot be read.
    std::optional<AppSettings> storedSettingsNow();
    const DeviceInfo& deviceInfo() const { return deviceInfo_; }
    // The device's hardware id and public key; "" before start-up has made or read them, and
    // for a read-only controller.
    std::string hwid() const { return crypto_ ? crypto_->hwid() : std::string(); }
    std::string publicKey() const { return crypto_ ? crypto_->publicKeyB64() : std::string(); }
    const std::filesystem::path& dataFolder() const { return options_.dataFolder; }
    bool ready() const { return ready_; }
    std::int64_t lastPushId() const { return push_ ? push_->lastPushId() : 0; }
    bool pushLoopRunning() const { return push_ && push_->running(); }
    // Changes with every notification of changed(): a view whose revision is unchanged need
    // not rebuild its lists.
    std::uint64_t contentRevision() const { return contentRevision_; }
    // Whether a provider platform was configured.
    bool hasPlatform() const { return api_ != nullptr; }

    // Whether there is an engine to connect and measure with.
    bool hasEngine() const { return connection_.hasEngine(); }
    // The core's version line; "" without an engine or when the core does not answer.
    QCoro::Task<std::string> coreVersion();
    // The core's recent log lines, oldest first; "" without an engine.
    std::string coreLogs();
    // The file this run's core lines go to, and where the core is looked for; "" without an
    // engine.
    std::string coreLogFile();
    std::string coreLocation();
    // One probe of `server` outside any subscription: its latency in milliseconds, -1 when it
    // failed or there is no engine.
    QCoro::Task<std::int64_t> probe(ServerItem server);

    // The selected server's base configuration as indented JSON, for copying. Absent without a
    // server, and when the seller hides server details.
    std::optional<std::string> selectedServerJson() const;

    // --- operations
    // Selects a server; a connected tunnel moves to it.
    QCoro::Task<> select(std::string subscriptionId, std::int64_t index);
    // The one way to change the settings: checks the record, stores it, puts it in place and
    // tells the listeners; then, when asked, an active tunnel reconnects with it. Returns the
    // reason a record is refused (a rule it breaks that the current record keeps); nothing
    // changes then.
    QCoro::Task<std::optional<std::string>> updateSettings(AppSettings next,
                                                           bool reconnect = false);
    QCoro::Task<> finishOnboarding();
    // Removes a subscription; a tunnel through its selected server goes first.
    QCoro::Task<> removeSubscription(std::string subscriptionId);
    void toggleCollapsed(std::string subscriptionId);

    // Asks the provider platform once for new push messages and handles them: messages are
    // shown as notifications, a refresh command refreshes its seller's subscriptions.
    // Failures only reach the debug output. Also called when the application returns to the
    // foreground.
    QCoro::Task<> pollPush();
    // The same, for the command-line tool: returns the user messages shown and throws its
    // failures (ApiException without a platform).
    QCoro::Task<std::vector<PushMessage>> pushNow();

    // Shows a system notification (nothing without a notification service).
    QCoro::Task<> notify(int id, std::string title, std::string body);
    // True the first time ever it is asked, across restarts: the hint that closing the window
    // keeps the program in the tray is given once.
    QCoro::Task<bool> takeTrayHint();
    // Shows a user message: ok for a success, false for a failure.
    void showMessage(const std::string& text, bool ok);
    // Releases the listeners and stops the timers; does not disconnect.
    void dispose();

signals:
    // The subscriptions, the selection, the settings, the latency runs or the view state
    // changed. Single latency results, the tunnel's state and its traffic have their owners'
    // own signals (latency().resultArrived, tunnel().stateChanged, tunnel().trafficChanged).
    void changed();
    // A user message: ok for a success, false for a failure.
    void message(const QString& text, bool ok);

private:
    // The engine, made on first use.
    VpnEngine& engine() { return connection_.engine(); }
    // The selected server for the tunnel.
    std::optional<Connection::Target> connectTarget() const;
    // What the latency runs read and change.
    LatencyScheduler::Access latencyAccess();
    SubscriptionUpdates::Access updatesAccess();
    // A push command: a refresh refreshes its seller's subscriptions.
    QCoro::Task<> runPushCommand(PushMessage message);

    void notifyListeners();

    Options options_;
    std::unique_ptr<DataFolderLock> folderLock_;
    SecureStore store_;
    std::unique_ptr<CryptoService> crypto_;
    std::unique_ptr<ProviderPlatform> api_;
    std::unique_ptr<SubscriptionService> subs_;
    Notifications notifications_;
    Connection connection_;
    LatencyScheduler latency_;
    AppSettings settings_;
    DeviceInfo deviceInfo_;
    SubscriptionList list_;
    ViewState view_;
    SubscriptionUpdates updates_;
    bool ready_ = false;
    std::unique_ptr<QTimer> refreshTimer_;
    // Made at start-up when there is a provider platform.
    std::unique_ptr<PushPoller> push_;
    bool disposed_ = false;
    std::uint64_t contentRevision_ = 0;
};

}  // namespace zelvan
