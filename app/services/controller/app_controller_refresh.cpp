// Refreshing subscriptions, measuring server latency and the view state of the server list.
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "async/detach.h"
#include "async/diagnostics.h"
#include "async/latch.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_parser.h"
#include "services/controller/app_controller.h"
#include "text/text.h"

namespace zelvan {
namespace {

// The first answer of a probe: the engine's value, or the limit's.
struct ProbeOutcome {
    std::optional<std::int64_t> value;
    Latch settled;

    void settle(std::int64_t result) {
        if (!value) {
            value = result;
            settled.release();
        }
    }
};

QCoro::Task<> settleWithProbe(std::shared_ptr<ProbeOutcome> outcome,
                              QCoro::Task<std::int64_t> probe) {
    std::int64_t result = AppController::kPingError;
    try {
        result = co_await std::move(probe);
    } catch (...) {
        debugLine("ping: " + errorText(std::current_exception()));
    }
    outcome->settle(result);
}

bool sameServer(const ServerItem& a, const ServerItem& b) {
    return a.name == b.name && a.link == b.link && a.json == b.json;
}

}  // namespace

// --- refresh

QCoro::Task<> AppController::refresh(std::string subscriptionId, bool quiet) {
    QPointer<AppController> self(this);
    const Subscription* sub = findSubscription(subscriptionId);
    // The local group of keys has nowhere to be downloaded from.
    if (sub == nullptr || sub->url.empty() || refreshingIds_.contains(subscriptionId)) {
        co_return;
    }
    // The servers are about to be replaced: measure the new ones afterwards instead.
    const bool wasPinging = pingingIds_.contains(subscriptionId);
    if (wasPinging) {
        cancelPing(subscriptionId);
    }
    refreshingIds_.insert(subscriptionId);
    notifyListeners();

    std::exception_ptr failure;
    try {
        co_await _refresh(subscriptionId, quiet);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    refreshingIds_.erase(subscriptionId);
    notifyListeners();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (wasPinging && findSub(subscriptionId) != nullptr) {
        detach(pingAll(subscriptionId), "ping: ");
    }
}

QCoro::Task<> AppController::refreshAll() {
    QPointer<AppController> self(this);
    std::vector<std::string> ids;
    for (const Subscription& sub : subscriptions_) {
        ids.push_back(sub.id);
    }
    for (std::string& id : ids) {
        co_await refresh(std::move(id), true);
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<> AppController::_refresh(std::string subscriptionId, bool quiet) {
    QPointer<AppController> self(this);
    // The list may change at every wait: the subscription is looked up again after each.
    const Subscription* before = findSubscription(subscriptionId);
    if (before == nullptr) {
        co_return;
    }
    Subscription synced = co_await _syncProvider(*before);
    if (!self) {
        co_return;
    }
    Subscription* sub = findSub(subscriptionId);
    if (sub == nullptr) {
        co_return;
    }
    sub->provider = std::move(synced.provider);

    if (sub->provider && sub->provider->revoked) {
        std::erase_if(subscriptions_,
                      [&](const Subscription& item) { return item.id == subscriptionId; });
        co_await _save();
        if (!self) {
            co_return;
        }
        // Shown even for a quiet refresh: the user must learn why the servers are gone.
        _toast(zelvan::tr("Продавец отключил эту подписку",
                          "The seller has disabled this subscription"),
               false);
        co_return;
    }

    _applyDomainChange(*sub);
    // The present URL first, then the same URL on each of the seller's domains.
    std::vector<std::string> candidates{sub->url};
    if (sub->provider) {
        for (const std::string& domain : sub->provider->domains) {
            try {
                std::string moved = SubscriptionParser::withHost(sub->url, domain);
                if (std::find(candidates.begin(), candidates.end(), moved) == candidates.end()) {
                    candidates.push_back(std::move(moved));
                }
            } catch (const std::invalid_argument&) {
                // An unreadable URL has no other domains to try.
            }
        }
    }

    std::exception_ptr lastError;
    for (const std::string& candidate : candidates) {
        SubscriptionResult result;
        bool fetched = false;
        try {
            if (!subs_) {
                throw std::logic_error("the controller is not initialised");
            }
            result = co_await subs_->fetch(candidate);
            fetched = true;
        } catch (...) {
            lastError = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (!fetched) {
            continue;
        }
        sub = findSub(subscriptionId);
        if (sub == nullptr) {
            co_return;  // removed while it was downloading
        }

        const ServerItem* current = currentServer();
        const std::optional<std::string> selectedName =
            current != nullptr ? std::optional(current->name) : std::nullopt;
        // Measured values follow the server's name; for equal names the later server wins.
        std::map<std::string, std::optional<std::int64_t>> pings;
        for (const ServerItem& server : sub->servers) {
            pings[server.name] = server.ping;
        }
        for (ServerItem& server : result.servers) {
            if (!server.ping) {
                auto known = pings.find(server.name);
                if (known != pings.end()) {
                    server.ping = known->second;
                }
            }
        }

        sub->url = candidate;
        sub->servers = std::move(result.servers);
        if (result.expiresAt) {
            sub->expiresAt = result.expiresAt;
        }
        sub->upload = result.upload;
        sub->download = result.download;
        sub->total = result.total;
        sub->announce = std::move(result.announce);
        sub->supportUrl = std::move(result.supportUrl);
        sub->updatedAt = DateTime::now();
        if (result.title) {
            sub->name = *result.title;
        }
        // The selection stays on the server of the same name, wherever it moved.
        if (selectedSub() == sub && selectedName) {
            auto same = std::find_if(
                sub->servers.begin(), sub->servers.end(),
                [&](const ServerItem& server) { return server.name == *selectedName; });
            selectedIndex_ = same != sub->servers.end() ? same - sub->servers.begin() : 0;
        }
        const std::size_t count = sub->servers.size();

        co_await _save();
        if (!self) {
            co_return;
        }
        if (!quiet) {
            _toast(zelvan::tr("Подписка обновлена: ", "Subscription updated: ") +
                       std::to_string(count) + zelvan::tr(" серв.", " servers"),
                   true);
        }
        notifyListeners();
        co_return;
    }
    if (!quiet && lastError) {
        _toast(zelvan::tr("Не удалось обновить подписку: ", "Could not update the subscription: ") +
                   errorText(lastError),
               false);
    }
}

QCoro::Task<Subscription> AppController::_syncProvider(Subscription subscription) {
    const std::string host = subscription.host();
    if (!api_ || host.empty()) {
        co_return subscription;
    }
    try {
        subscription.provider = co_await api_->sync(host, subscription.expiresAt);
    } catch (...) {
        // The metadata already kept stays; the user is not bothered.
        debugLine("sync: " + errorText(std::current_exception()));
    }
    co_return subscription;
}

void AppController::_applyDomainChange(Subscription& subscription) {
    if (!subscription.provider || subscription.provider->domains.empty()) {
        return;
    }
    const std::string host = subscription.host();
    const std::string& first = subscription.provider->domains.front();
    if (host.empty() || host == text::toLower(first)) {
        return;
    }
    try {
        subscription.url = SubscriptionParser::withHost(subscription.url, first);
    } catch (const std::invalid_argument&) {
        // Cannot happen for a URL with a host; the subscription then stays where it is.
    }
}

// --- latency

QCoro::Task<> AppController::pingAll(std::optional<std::string> subscriptionId) {
    QPointer<AppController> self(this);
    if (!hasEngine()) {
        // Nothing to measure with: the values stay as they are rather than turning into
        // errors.
        co_return;
    }
    std::vector<std::string> targets;
    if (subscriptionId) {
        targets.push_back(*subscriptionId);
    } else {
        for (const Subscription& sub : subscriptions_) {
            if (!isCollapsed(sub.id)) {
                targets.push_back(sub.id);
            }
        }
        if (targets.empty()) {
            for (const Subscription& sub : subscriptions_) {
                targets.push_back(sub.id);
            }
        }
    }
    std::erase_if(targets, [&](const std::string& id) {
        const Subscription* sub = findSubscription(id);
        return sub == nullptr || sub->servers.empty();
    });
    if (targets.empty()) {
        co_return;
    }

    std::vector<std::int64_t> generations;
    for (const std::string& id : targets) {
        generations.push_back(++_pingGeneration[id]);
        pingingIds_.insert(id);
        for (ServerItem& server : findSub(id)->servers) {
            server.ping.reset();
        }
    }
    notifyListeners();

    std::vector<QCoro::Task<>> runs;
    runs.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        runs.push_back(_pingSub(targets[i], generations[i]));
    }
    for (QCoro::Task<>& run : runs) {
        co_await std::move(run);
    }
    if (!self) {
        co_return;
    }
    co_await _save();
}

QCoro::Task<> AppController::_pingSub(std::string subscriptionId, std::int64_t generation) {
    QPointer<AppController> self(this);
    // A copy: probes that finish at once write into the list while it is being walked.
    std::vector<ServerItem> servers;
    if (const Subscription* sub = findSubscription(subscriptionId)) {
        servers = sub->servers;
    }
    // Every probe asks for its slot as it starts, so slots go out in list order.
    std::vector<QCoro::Task<>> probes;
    probes.reserve(servers.size());
    for (std::size_t i = 0; i < servers.size(); ++i) {
        probes.push_back(_probe(subscriptionId, generation, i, std::move(servers[i])));
    }
    for (QCoro::Task<>& probe : probes) {
        co_await std::move(probe);
    }
    if (!self) {
        co_return;
    }
    if (generationOf(subscriptionId) == generation) {
        pingingIds_.erase(subscriptionId);
        notifyListeners();
    }
}

QCoro::Task<> AppController::_probe(std::string subscriptionId, std::int64_t generation,
                                    std::size_t index, ServerItem server) {
    QPointer<AppController> self(this);
    co_await _pingSlot();
    if (!self) {
        co_return;
    }
    // A cancelled or superseded run passes its slot on without probing.
    if (generationOf(subscriptionId) == generation) {
        const std::int64_t value = co_await _measure(server);
        if (!self) {
            co_return;
        }
        Subscription* sub = findSub(subscriptionId);
        if (generationOf(subscriptionId) == generation && sub != nullptr &&
            index < sub->servers.size() && sameServer(sub->servers[index], server)) {
            sub->servers[index].ping = value;
            // One row changed: listeners update it alone instead of rebuilding the list.
            if (!_disposed) {
                emit serverPingChanged(QString::fromStdString(subscriptionId),
                                       static_cast<int>(index));
            }
        }
    }
    _pingSlotFree();
}

QCoro::Task<std::int64_t> AppController::_measure(ServerItem server) {
    auto outcome = std::make_shared<ProbeOutcome>();
    try {
        // Runs on by itself; whichever of it and the limit answers first decides.
        [[maybe_unused]] QCoro::Task<> running =
            settleWithProbe(outcome, engine().ping(std::move(server)));
    } catch (...) {
        debugLine("ping: " + errorText(std::current_exception()));
        co_return kPingError;
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [outcome] { outcome->settle(kPingFailed); });
    limit.start(options_.probeLimit);
    co_await outcome->settled;
    co_return *outcome->value;
}

std::int64_t AppController::generationOf(const std::string& subscriptionId) const {
    auto found = _pingGeneration.find(subscriptionId);
    return found != _pingGeneration.end() ? found->second : 0;
}

QCoro::Task<> AppController::_pingSlot() {
    if (_pingSlots >= 1) {
        --_pingSlots;
        co_return;
    }
    auto waiter = std::make_shared<Latch>();
    _pingWaiters.push_back(waiter);
    co_await *waiter;
}

void AppController::_pingSlotFree() {
    if (!_pingWaiters.empty()) {
        // The slot passes straight to the longest waiter.
        std::shared_ptr<Latch> next = std::move(_pingWaiters.front());
        _pingWaiters.pop_front();
        next->release();
    } else {
        ++_pingSlots;
    }
}

// --- view state

bool AppController::isCollapsed(const std::string& subscriptionId) const {
    return std::find(collapsedIds_.begin(), collapsedIds_.end(), subscriptionId) !=
           collapsedIds_.end();
}

void AppController::toggleCollapsed(std::string subscriptionId) {
    if (isCollapsed(subscriptionId)) {
        std::erase(collapsedIds_, subscriptionId);
    } else {
        collapsedIds_.push_back(std::move(subscriptionId));
    }
    notifyListeners();
    storeCollapsed();
}

void AppController::storeCollapsed() {
    writeLater(store_keys::kCollapsed, text::join(collapsedIds_, ","));
}

bool AppController::showCatalog() const {
    return std::none_of(subscriptions_.begin(), subscriptions_.end(), [](const Subscription& sub) {
        return sub.provider && sub.provider->hideCatalog;
    });
}

}  // namespace zelvan
