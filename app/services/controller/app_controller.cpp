#include "services/controller/app_controller.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

#include "async/detach.h"
#include "core/config/config_builder.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/settings_rules.h"
#include "platform/device_info.h"
#include "services/store/store_writes.h"

namespace zelvan {
namespace {

// Quiet unless asked for (QT_LOGGING_RULES="zelvan.platform.debug=true"): a build without a
// platform is normal, and the command-line tool's error output stays its own.
Q_LOGGING_CATEGORY(lcPlatform, "zelvan.platform", QtInfoMsg)

}  // namespace

AppController::AppController(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      store_(options_.dataFolder),
      notifications_(
          options_.notificationServiceFactory ? options_.notificationServiceFactory() : nullptr,
          options_.openUrl),
      connection_(
          options_.engineFactory, [this] { return settings_; }, [this] { return connectTarget(); },
          options_.lockdown),
      latency_(latencyAccess(), options_.probeLimit),
      list_(store_),
      view_(store_),
      updates_(updatesAccess()) {
    connection_.beforeConnect = [this] { latency_.cancelPing(); };
    QObject::connect(&latency_, &LatencyScheduler::runsChanged, this,
                     &AppController::notifyListeners);
    if (!options_.deviceFacts) {
        options_.deviceFacts = readDeviceFacts;
    }
    if (options_.deviceOs.empty()) {
        options_.deviceOs = deviceOs();
    }
}

AppController::~AppController() {
    // Work still under way ends at its next step: set before the platform's client goes, in case
    // ending its requests resumes that work at once.
    disposed_ = true;
    // The push loop ends before the client it waits on (probes waiting for a slot wake when
    // the latency scheduler goes).
    push_.reset();
    api_.reset();
}

QCoro::Task<> AppController::init() {
    if (options_.holdDataFolder) {
        // A command-line client may be changing the data: the loading page waits for it.
        folderLock_ = std::make_unique<DataFolderLock>(options_.dataFolder);
        co_await folderLock_->acquire();
    }
    deviceInfo_["os"] = options_.deviceOs;
    try {
        describeDevice(deviceInfo_, options_.deviceFacts());
    } catch (const std::exception& e) {
        // The description only decorates requests and the about screen.
        qDebug().noquote() << "device info:" << e.what();
    }

    const std::optional<std::string> storedSettings = co_await store_.read(store_keys::kSettings);
    std::string settingsError;
    settings_ = AppSettings::decode(storedSettings, &settingsError);
    if (!settingsError.empty() && !options_.readOnly) {
        co_await backUpUnreadable(store_, store_keys::kSettings, *storedSettings, settingsError);
    }
    Lang::setCurrent(settings_.language);

    // The identity comes first: every download carries its hardware id. It is made only by an
    // owner of the folder, so two processes never make two.
    if (!options_.readOnly) {
        crypto_ = std::make_unique<CryptoService>(store_);
        co_await crypto_->init();
    }
    if (options_.platformFactory && crypto_) {
        api_ = options_.platformFactory(store_, deviceInfo_, *crypto_);
        co_await api_->init();
    } else {
        qCDebug(lcPlatform) << "none; seller metadata, locked links and push messages are off";
    }
    subs_ =
        std::make_unique<SubscriptionService>(deviceInfo_, hwid(), options_.subscriptionOptions);

    co_await list_.load(options_.readOnly);
    co_await view_.load(!list_.empty());

    if (api_) {
        push_ = std::make_unique<PushPoller>(
            *api_, notifications_, store_,
            [this](PushMessage message) { return runPushCommand(std::move(message)); },
            options_.pushTiming);
        co_await push_->load();
    }

    try {
        if (hasEngine()) {
            co_await engine().init();
        }
    } catch (...) {
        qWarning().noquote() << QString::fromStdString("engine init: " +
                                                       errorText(std::current_exception()));
    }

    ready_ = true;
    notifyListeners();

    if (options_.autoConnect && settings_.autoConnect && list_.currentServer() != nullptr) {
        detach(connection_.connectTunnel(), "auto-connect: ");
    } else if (options_.findBlockLeftBehind && !options_.readOnly) {
        detach(connection_.findBlockLeftBehind(), "lockdown: ");
    }
    if (options_.backgroundRefresh) {
        detach(updates_.refreshAll(), "refresh: ");
        refreshTimer_ = std::make_unique<QTimer>();
        refreshTimer_->setInterval(options_.refreshInterval);
        QObject::connect(refreshTimer_.get(), &QTimer::timeout, this,
                         [this] { detach(updates_.refreshAll(true), "refresh: "); });
        refreshTimer_->start();
    }
    detach(notifications_.init(), "notifications: ");
    if (options_.pushPolling && push_) {
        detach(pollPush(), "push: ");
        push_->start();
    }
}

LatencyScheduler::Access AppController::latencyAccess() {
    LatencyScheduler::Access access;
    access.engine = [this]() -> VpnEngine* { return hasEngine() ? &engine() : nullptr; };
    access.engineIfMade = [this] { return connection_.engineIfMade(); };
    access.find = [this](const std::string& id) { return list_.find(id); };
    // The expanded subscriptions; all of them when every one is collapsed.
    access.defaultTargets = [this] {
        std::vector<std::string> expanded;
        std::vector<std::string> all;
        for (const Subscription& sub : list_.all()) {
            all.push_back(sub.id);
            if (!view_.isCollapsed(sub.id)) {
                expanded.push_back(sub.id);
            }
        }
        return expanded.empty() ? all : expanded;
    };
    access.save = [this] { return list_.save(); };
    return access;
}

SubscriptionUpdates::Access AppController::updatesAccess() {
    return SubscriptionUpdates::Access{
        .list = list_,
        .view = view_,
        .latency = latency_,
        .downloads = [this] { return subs_.get(); },
        .platform = [this] { return api_.get(); },
        .clipboardText = options_.clipboardText,
        .measureAdded = options_.measureAdded,
        .refreshInterval = options_.refreshInterval,
        .changed = [this] { notifyListeners(); },
        .tell = [this](const std::string& text) { showMessage(text, false); },
    };
}

std::optional<Connection::Target> AppController::connectTarget() const {
    const Subscription* sub = list_.selected();
    const ServerItem* server = list_.currentServer();
    if (sub == nullptr || server == nullptr) {
        return std::nullopt;
    }
    // A copy: the list may change while the engine works.
    return Connection::Target{*server, server->name.empty() ? sub->name : server->name,
                              sub->expired()};
}

QCoro::Task<> AppController::select(std::string subscriptionId, std::int64_t index) {
    // A tunnel still being set up takes the new selection when it next connects.
    const bool wasConnected = std::holds_alternative<tunnel::Connected>(connection_.state());
    list_.select(std::move(subscriptionId), index);
    // The list itself is unchanged: only the selection is written.
    co_await list_.saveSelection();
    notifyListeners();
    if (wasConnected) {
        co_await connection_.reconnect();
    }
}

QCoro::Task<std::optional<std::string>> AppController::updateSettings(AppSettings next,
                                                                      bool reconnect) {
    next = normalizedSettings(std::move(next));
    // A value the record held before (stored by an older version) does not block other changes.
    const std::vector<std::string> known = settingsProblems(settings_);
    for (std::string& problem : settingsProblems(next)) {
        if (std::find(known.begin(), known.end(), problem) == known.end()) {
            co_return std::move(problem);
        }
    }
    // Stored first: a record the store refuses is not put in place either.
    co_await store_.write(store_keys::kSettings, next.encode());
    settings_ = std::move(next);
    Lang::setCurrent(settings_.language);
    notifyListeners();
    if (reconnect) {
        co_await connection_.reconnect();
    }
    co_return std::nullopt;
}

QCoro::Task<std::string> AppController::coreVersion() {
    if (!hasEngine()) {
        co_return std::string();
    }
    std::string version = co_await engine().coreVersion();
    co_return version;
}

std::string AppController::coreLogs() {
    return hasEngine() ? engine().logs() : std::string();
}

std::string AppController::coreLogFile() {
    return hasEngine() ? engine().logFilePath() : std::string();
}

std::string AppController::coreLocation() {
    return hasEngine() ? engine().coreLocation() : std::string();
}

QCoro::Task<std::int64_t> AppController::probe(ServerItem server) {
    if (!hasEngine()) {
        co_return -1;
    }
    const std::int64_t latency = co_await engine().ping(std::move(server));
    co_return latency;
}

QCoro::Task<> AppController::finishOnboarding() {
    co_await view_.finishOnboarding();
    notifyListeners();
}

QCoro::Task<> AppController::removeSubscription(std::string subscriptionId) {
    QPointer<AppController> self(this);
    latency_.cancelPing(subscriptionId);
    const Subscription* selected = list_.selected();
    if (selected != nullptr && selected->id == subscriptionId &&
        tunnelActive(connection_.state())) {
        co_await connection_.disconnectTunnel();
        if (!self) {
            co_return;
        }
    }
    list_.remove(subscriptionId);
    co_await list_.save();
    if (self) {
        notifyListeners();
    }
}

void AppController::toggleCollapsed(std::string subscriptionId) {
    view_.toggleCollapsed(std::move(subscriptionId));
    notifyListeners();
}

std::optional<std::string> AppController::selectedServerJson() const {
    const Subscription* sub = list_.selected();
    const ServerItem* server = list_.currentServer();
    if (sub == nullptr || server == nullptr || sub->lockedLink ||
        (sub->provider && sub->provider->lock)) {
        return std::nullopt;
    }
    try {
        Json config = ConfigBuilder::base(*server);
        const Json* remarks = json::find(config, "remarks");
        if (remarks == nullptr || remarks->is_null()) {
            config["remarks"] = server->name;
        }
        return json::pretty(config);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AppSettings> AppController::storedSettingsNow() {
    try {
        return AppSettings::decode(store_.readNow(store_keys::kSettings));
    } catch (...) {
        // Unreadable now, it is start-up's to report when it loads.
        return std::nullopt;
    }
}

QCoro::Task<> AppController::notify(int id, std::string title, std::string body) {
    co_await notifications_.show(id, std::move(title), std::move(body));
}

QCoro::Task<bool> AppController::takeTrayHint() {
    QPointer<AppController> self(this);
    const std::optional<std::string> shown = co_await store_.read(store_keys::kTrayHintShown);
    if (!self || shown == "1") {
        co_return false;
    }
    co_await store_.write(store_keys::kTrayHintShown, "1");
    co_return static_cast<bool>(self);
}

void AppController::showMessage(const std::string& text, bool ok) {
    // Nothing else changed: the lists stay as they are.
    if (!disposed_) {
        emit message(QString::fromStdString(text), ok);
    }
}

void AppController::dispose() {
    disposed_ = true;
    refreshTimer_.reset();
    if (push_) {
        push_->stop();
    }
    QObject::disconnect(this, &AppController::changed, nullptr, nullptr);
    // The owners' own listeners go too; the controller's ties to them end with it.
    QObject::disconnect(&connection_, &Tunnel::stateChanged, nullptr, nullptr);
    QObject::disconnect(&connection_, &Tunnel::trafficChanged, nullptr, nullptr);
    QObject::disconnect(&latency_, &LatencyScheduler::resultArrived, nullptr, nullptr);
}

void AppController::notifyListeners() {
    ++contentRevision_;
    if (!disposed_) {
        emit changed();
    }
}

}  // namespace zelvan
