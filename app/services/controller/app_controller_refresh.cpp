// Refreshing subscriptions, measuring server latency and the view state of the server list.
#include <QPointer>
#include <algorithm>
#include <stdexcept>

#include "async/detach.h"
#include "async/diagnostics.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_changes.h"
#include "services/controller/app_controller.h"
#include "text/text.h"

namespace zelvan {

// --- refresh

QCoro::Task<Outcome> AppController::refresh(std::string subscriptionId, bool quiet) {
    QPointer<AppController> self(this);
    const Subscription* sub = findSubscription(subscriptionId);
    // The local group of keys has nowhere to be downloaded from.
    if (sub == nullptr || sub->url.empty()) {
        co_return Outcome::done();
    }
    if (refreshingIds_.contains(subscriptionId)) {
        co_return Outcome::done(
            zelvan::tr("Подписка уже обновляется", "The subscription is being updated already"));
    }
    // The servers are about to be replaced: measure the new ones afterwards instead.
    const bool wasPinging = pingingIds().contains(subscriptionId);
    if (wasPinging) {
        cancelPing(subscriptionId);
    }
    refreshingIds_.insert(subscriptionId);
    notifyListeners();

    std::exception_ptr failure;
    Outcome outcome;
    try {
        outcome = co_await downloadAgain(subscriptionId, quiet);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return Outcome::failed("");
    }
    refreshingIds_.erase(subscriptionId);
    notifyListeners();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (wasPinging && list_.find(subscriptionId) != nullptr) {
        detach(pingAll(subscriptionId), "ping: ");
    }
    co_return outcome;
}

QCoro::Task<> AppController::refreshAll(bool dueOnly) {
    QPointer<AppController> self(this);
    std::vector<std::string> ids;
    const DateTime now = DateTime::now();
    for (const Subscription& sub : list_.all()) {
        if (!dueOnly || refreshDue(sub, now, options_.refreshInterval)) {
            ids.push_back(sub.id);
        }
    }
    for (std::string& id : ids) {
        co_await refresh(std::move(id), true);
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<Outcome> AppController::downloadAgain(std::string subscriptionId, bool quiet) {
    QPointer<AppController> self(this);
    const Outcome gone = Outcome::failed("");
    // The list may change at every wait: the subscription is looked up again after each.
    const Subscription* before = findSubscription(subscriptionId);
    if (before == nullptr) {
        co_return gone;
    }
    Subscription synced = co_await syncProvider(*before);
    if (!self) {
        co_return gone;
    }
    Subscription* sub = list_.find(subscriptionId);
    if (sub == nullptr) {
        co_return gone;
    }
    sub->provider = std::move(synced.provider);

    if (sub->provider && sub->provider->revoked) {
        list_.remove(subscriptionId);
        co_await list_.save();
        if (!self) {
            co_return gone;
        }
        const std::string disabled = zelvan::tr("Продавец отключил эту подписку",
                                                "The seller has disabled this subscription");
        // Told even when nobody asked: the user must learn why the servers are gone.
        if (quiet) {
            showMessage(disabled, false);
        }
        co_return Outcome::failed(disabled);
    }

    applyDomainChange(*sub);
    const std::vector<std::string> candidates = refreshCandidates(*sub);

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
            co_return gone;
        }
        if (isDeviceRefusal(lastError)) {
            // The seller's other domains are the same panel: asking there counts the device again.
            list_.setRefusal(subscriptionId, errorText(lastError));
            notifyListeners();
            co_return Outcome::failed(errorText(lastError));
        }
        if (!fetched) {
            continue;
        }
        sub = list_.find(subscriptionId);
        if (sub == nullptr) {
            co_return gone;  // removed while it was downloading
        }

        const ServerItem* current = currentServer();
        const std::optional<std::string> selectedName =
            current != nullptr ? std::optional(current->name) : std::nullopt;
        const std::size_t unsupported = result.unsupported;
        mergeDownload(*sub, std::move(result), candidate, DateTime::now());
        list_.setRefusal(subscriptionId, std::nullopt);
        // The selection stays on the server of the same name, wherever it moved.
        if (selectedSub() == sub && selectedName) {
            list_.selectIndex(indexOfServerNamed(sub->servers, *selectedName));
        }
        const std::size_t count = sub->servers.size();

        co_await list_.save();
        if (!self) {
            co_return gone;
        }
        notifyListeners();
        co_return Outcome::done(zelvan::tr("Подписка обновлена: ", "Subscription updated: ") +
                                std::to_string(count) + zelvan::tr(" серв.", " servers") +
                                unsupportedNote(unsupported));
    }
    if (!lastError) {
        co_return Outcome::done();  // no address to download from
    }
    co_return Outcome::failed(
        zelvan::tr("Не удалось обновить подписку: ", "Could not update the subscription: ") +
        errorText(lastError));
}

QCoro::Task<Subscription> AppController::syncProvider(Subscription subscription) {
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

void AppController::toggleCollapsed(std::string subscriptionId) {
    view_.toggleCollapsed(std::move(subscriptionId));
    notifyListeners();
}

}  // namespace zelvan
