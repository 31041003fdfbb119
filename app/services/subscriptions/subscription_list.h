#pragma once
// The user's subscriptions in their order, the selected server, and how both are stored: the
// list under one key, the selection ("id|index") under another, so choosing a server writes
// the selection alone.
//
// Each subscription carries a revision that changes whenever it may have changed: when it is
// loaded or appended, and whenever it is handed out to be changed (the non-const find and
// localGroup). A view that built something from a subscription keeps it while the revision
// holds, instead of comparing the whole subscription with a copy. A pointer handed out to be
// changed is for a change made before the list's owner next tells its listeners.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/server_item.h"
#include "models/subscription.h"
#include "services/store/storage.h"

namespace zelvan {

class SubscriptionList {
public:
    // `store` outlives the list.
    explicit SubscriptionList(SecureStore& store);

    // Reads the list and the selection. An unreadable list starts empty, its text kept under a
    // backup key unless `readOnly` (a reader that holds no lock writes nothing).
    QCoro::Task<> load(bool readOnly = false);
    // The list and the selection.
    QCoro::Task<> save();
    QCoro::Task<> saveSelection();

    const std::vector<Subscription>& all() const { return items_; }
    // The revision of all()[index]: unique among every subscription this list has held.
    std::uint64_t revision(std::size_t index) const { return revisions_[index]; }
    bool empty() const { return items_.empty(); }
    const Subscription* find(std::string_view id) const;
    Subscription* find(std::string_view id);
    const Subscription* findByUrl(std::string_view url) const;
    // The first subscription without URL, locked link or seller lock; null when there is none.
    Subscription* localGroup();
    // False when a seller asks that the catalog of other sellers not be offered.
    bool showCatalog() const;

    // Appends; the reference lasts until the list next changes.
    Subscription& append(Subscription subscription);
    // Removes a subscription; when it was the selected one, the first one left is selected.
    void remove(std::string_view id);

    const std::optional<std::string>& selectedId() const { return selectedId_; }
    std::int64_t selectedIndex() const { return selectedIndex_; }
    void select(std::string id, std::int64_t index);
    // Another subscription, the index kept.
    void selectSubscription(std::string id) { selectedId_ = std::move(id); }
    void selectIndex(std::int64_t index) { selectedIndex_ = index; }
    // The selected subscription, else the first one; null when there is none.
    const Subscription* selected() const;

    // What the user was told when the seller's panel last refused this device for a
    // subscription; null when its last download was not refused. Kept in memory only: a refusal
    // changes nothing stored, and the next successful download clears it.
    const std::string* refusal(std::string_view id) const;
    void setRefusal(const std::string& id, std::optional<std::string> text);
    // The selected server, its index clamped into the selected subscription's servers.
    const ServerItem* currentServer() const;

private:
    SecureStore& store_;
    // A new revision for the subscription at `index`.
    void touch(std::size_t index);

    std::vector<Subscription> items_;
    std::vector<std::uint64_t> revisions_;  // beside items_
    std::uint64_t lastRevision_ = 0;
    std::optional<std::string> selectedId_;
    std::int64_t selectedIndex_ = 0;
    std::map<std::string, std::string, std::less<>> refusals_;
};

}  // namespace zelvan
