#pragma once
// The one application object: subscriptions, selection, settings, connection status and the
// pending user message. Screens, the tray and the command-line tool read its state and call its
// operations; it tells them about every change through changed().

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
    // Latency values that are no measurement.
    static constexpr std::int64_t kPingFailed = LatencyScheduler::kFailed;
    static constexpr std::int64_t kPingError = LatencyScheduler::kError;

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

    // --- state read by screens
    SecureStore& store() { return store_; }
    // Changed only through updateSettings().
    const AppSettings& settings() const { return settings_; }
    const DeviceInfo& deviceInfo() const { return deviceInfo_; }
    // The device's hardware id; "" before start-up has made or read it.
    std::string hwid() const { return crypto_ ? crypto_->hwid() : std::string(); }
    const std::vector<Subscription>& subscriptions() const { return list_.all(); }
    const std::optional<std::string>& selectedId() const { return list_.selectedId(); }
    std::int64_t selectedIndex() const { return list_.selectedIndex(); }
    bool onboarded() const { return view_.onboarded(); }
    bool ready() const { return ready_; }
    const std::set<std::string>& pingingIds() const { return latency_.pingingIds(); }
    const std::set<std::string>& refreshingIds() const { return refreshingIds_; }
    // In the order they were collapsed, which is the order they are stored in.
    const std::vector<std::string>& collapsedIds() const { return view_.collapsedIds(); }
    // Where the tunnel stands, with its server, its start or its failure.
    const TunnelState& tunnel() const { return connection_.state(); }
    // The running tunnel's time and speeds; a fresh record while none runs.
    const CoreStatus& traffic() const { return connection_.traffic(); }
    std::int64_t lastPushId() const { return push_ ? push_->lastPushId() : 0; }
    bool pushLoopRunning() const { return push_ && push_->running(); }
    // Changes with every notification except the engine's status reports, which arrive once a
    // second while connected: a view whose revision is unchanged need not rebuild its lists.
    std::uint64_t contentRevision() const { return contentRevision_; }
    Notifications& notifications() { return notifications_; }
    // The device identity; null before start-up.
    const CryptoService* crypto() const { return crypto_.get(); }
    // What the user was told when the seller's panel last refused this device for that
    // subscription; null unless its last download was refused.
    const std::string* deviceRefusal(const std::string& subscriptionId) const {
        return list_.refusal(subscriptionId);
    }
    // Whether a provider platform was configured.
    bool hasPlatform() const { return api_ != nullptr; }

    // The selected subscription, else the first one; absent when there is none.
    const Subscription* selectedSub() const { return list_.selected(); }
    // The selected server, its index clamped into the selected subscription's servers.
    const ServerItem* currentServer() const { return list_.currentServer(); }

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

    // A subscription by id; null when there is none (any more).
    const Subscription* findSubscription(const std::string& id) const { return list_.find(id); }
    // Servers of some subscription are being measured.
    bool pinging() const { return latency_.pinging(); }
    bool isCollapsed(const std::string& subscriptionId) const {
        return view_.isCollapsed(subscriptionId);
    }
    // False when a seller asks that the catalog of other sellers not be offered.
    bool showCatalog() const { return list_.showCatalog(); }
    // The selected server's base configuration as indented JSON, for copying. Absent without a
    // server, and when the seller hides server details.
    std::optional<std::string> selectedServerJson() const;

    // --- operations
    QCoro::Task<> select(std::string subscriptionId, std::int64_t index);
    // The tunnel (named apart from QObject's connect and disconnect). Each returns once its
    // request has settled, with its outcome; a failed tunnel also stays in tunnel() as an
    // error until the user acts.
    QCoro::Task<Outcome> connectTunnel() { return connection_.connectTunnel(); }
    QCoro::Task<Outcome> disconnectTunnel() { return connection_.disconnectTunnel(); }
    QCoro::Task<Outcome> toggle() { return connection_.toggle(); }
    // The program ends: the tunnel goes and nothing starts it again.
    QCoro::Task<> quitTunnel() { return connection_.quit(); }
    // The one way to change the settings: checks the record, stores it, puts it in place and
    // tells the listeners; then, when asked, an active tunnel reconnects with it. Returns the
    // reason a record is refused (a rule it breaks that the current record keeps); nothing
    // changes then.
    QCoro::Task<std::optional<std::string>> updateSettings(AppSettings next,
                                                           bool reconnect = false);
    QCoro::Task<> finishOnboarding();

    // Adds whatever `text` holds: a deep link, a subscription URL, a JSON configuration or
    // share links. Done when something was added or selected; the text says what (nothing
    // for a blank text).
    QCoro::Task<Outcome> addFromText(std::string text);
    QCoro::Task<Outcome> addFromClipboard();
    // Downloads and adds a subscription, then measures it; a URL already present is
    // refreshed instead.
    QCoro::Task<Outcome> addSubscriptionUrl(std::string url, bool lockedLink = false);
    // Opens a seller's locked link through the provider platform.
    QCoro::Task<Outcome> addLockedLink(std::string code);
    QCoro::Task<> removeSubscription(std::string subscriptionId);

    // Downloads a subscription again. Does nothing for the local group of keys or while the
    // same subscription is being refreshed. A quiet refresh is one nobody asked for: a seller
    // who disabled the subscription is then told as a message, since nobody reads the outcome.
    QCoro::Task<Outcome> refresh(std::string subscriptionId, bool quiet = false);
    // Refreshes every subscription quietly, one after the other; with `dueOnly`, only those whose
    // seller's own refresh period has passed (the background timer's ticks).
    QCoro::Task<> refreshAll(bool dueOnly = false);
    // Measures one subscription's servers; without an id, those of the expanded subscriptions
    // (all of them when every one is collapsed). The values are stored at the end.
    QCoro::Task<> pingAll(std::optional<std::string> subscriptionId = std::nullopt) {
        return latency_.pingAll(std::move(subscriptionId));
    }
    // Cancels the latency run of one subscription, or every run.
    void cancelPing(std::optional<std::string> subscriptionId = std::nullopt) {
        latency_.cancelPing(std::move(subscriptionId));
    }
    void toggleCollapsed(std::string subscriptionId);

    // Asks the provider platform once for new push messages and handles them: messages are
    // shown as notifications, a "refresh" command refreshes its seller's subscriptions.
    // Failures only reach the debug output. Also called when the application returns to the
    // foreground.
    QCoro::Task<> pollPush();
    // The same, for the command-line tool: returns the user messages shown and throws its
    // failures (ApiException without a platform).
    QCoro::Task<std::vector<PushMessage>> pushNow();

    // What a build without a provider platform says when one is needed.
    static std::string platformMissing();
    // 12 characters, each a digit or a lower-case Latin letter, from a secure random source.
    static std::string newId();
    // Shows a user message: ok for a success, false for a failure.
    void showMessage(const std::string& text, bool ok);
    // Releases the listeners and stops the timers; does not disconnect.
    void dispose();

signals:
    // Any state above changed, except a single latency result (serverPingChanged), the
    // tunnel's state (tunnelChanged) and its traffic (trafficChanged).
    void changed();
    // One probe result: the server at `index` of that subscription has a new ping value.
    void serverPingChanged(const QString& subscriptionId, int index);
    // The tunnel's state changed; the lists are as they were.
    void tunnelChanged();
    // The running tunnel's time and speeds changed (once a second).
    void trafficChanged();
    // A user message: ok for a success, false for a failure.
    void message(const QString& text, bool ok);

private:
    // The engine, made on first use.
    VpnEngine& engine() { return connection_.engine(); }
    // The selected server for the tunnel.
    std::optional<Connection::Target> connectTarget() const;
    // What the latency runs read and change.
    LatencyScheduler::Access latencyAccess();
    // Keys into the local group; `unreadable` more were left out of the pasted text.
    QCoro::Task<Outcome> addLocalServers(std::vector<ServerItem> items, std::size_t unreadable);
    QCoro::Task<Outcome> downloadAgain(std::string subscriptionId, bool quiet);
    // The subscription with the seller's current metadata; unchanged when the platform is
    // missing or fails.
    QCoro::Task<Subscription> syncProvider(Subscription subscription);
    // A push command: "refresh" refreshes its seller's subscriptions.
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
    bool ready_ = false;
    std::set<std::string> refreshingIds_;
    std::unique_ptr<QTimer> refreshTimer_;
    // Made at start-up when there is a provider platform.
    std::unique_ptr<PushPoller> push_;
    bool disposed_ = false;
    std::uint64_t contentRevision_ = 0;
};

}  // namespace zelvan
