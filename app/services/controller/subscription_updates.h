#pragma once
// Adding and refreshing: what the user pastes becomes servers or a subscription, a subscription is
// downloaded again, and the seller's metadata comes along. Each operation returns its outcome for
// whoever asked; the list, the view state and the latency runs stay with their owners.

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "models/server_item.h"
#include "models/subscription.h"
#include "services/controller/latency_scheduler.h"
#include "services/controller/view_state.h"
#include "services/provider/provider_platform.h"
#include "services/subscriptions/subscription_list.h"
#include "services/subscriptions/subscription_service.h"

namespace zelvan {

class SubscriptionUpdates : public QObject {
    Q_OBJECT

public:
    // What the updates read and change of the controller's state; every reference outlives them.
    struct Access {
        SubscriptionList& list;
        ViewState& view;
        LatencyScheduler& latency;
        // Made at start-up: null before.
        std::function<SubscriptionService*()> downloads;
        // Null without a provider platform.
        std::function<ProviderPlatform*()> platform;
        // The clipboard as plain text; without one the clipboard counts as empty.
        std::function<std::string()> clipboardText;
        // Measure a subscription's servers right after adding it.
        bool measureAdded = true;
        // The background refresh's period when the seller names none.
        std::chrono::milliseconds refreshInterval{1'800'000};
        // The list, the selection or the refreshing ids changed.
        std::function<void()> changed;
        // A failure nobody asked about and the user must learn of.
        std::function<void(const std::string&)> tell;
    };

    explicit SubscriptionUpdates(Access access, QObject* parent = nullptr);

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

    // Downloads a subscription again. Does nothing for the local group of keys or while the
    // same subscription is being refreshed. A quiet refresh is one nobody asked for: a seller
    // who disabled the subscription is then told, since nobody reads the outcome.
    QCoro::Task<Outcome> refresh(std::string subscriptionId, bool quiet = false);
    // Refreshes every subscription quietly, one after the other; with `dueOnly`, only those whose
    // seller's own refresh period has passed (the background timer's ticks).
    QCoro::Task<> refreshAll(bool dueOnly = false);
    // Subscriptions being downloaded again.
    const std::set<std::string>& refreshingIds() const { return refreshingIds_; }

    // 12 characters, each a digit or a lower-case Latin letter, from a secure random source.
    static std::string newId();

private:
    // Keys into the local group; `unreadable` more were left out of the pasted text.
    QCoro::Task<Outcome> addLocalServers(std::vector<ServerItem> items, std::size_t unreadable);
    QCoro::Task<Outcome> downloadAgain(std::string subscriptionId, bool quiet);
    // The subscription with the seller's current metadata; unchanged when the platform is
    // missing or fails.
    QCoro::Task<Subscription> syncProvider(Subscription subscription);
    SubscriptionService& downloads();

    Access access_;
    std::set<std::string> refreshingIds_;
};

}  // namespace zelvan
