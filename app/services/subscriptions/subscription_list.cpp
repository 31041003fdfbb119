/*
 * Keeps the subscriptions in memory beside a parallel vector of revisions, and moves them to and
 * from the store in coroutines. load fills both vectors and then the selection; later edits touch
 * memory alone until save or saveSelection is awaited. An index into one vector is used in the
 * other, so both must grow and shrink together. The selection is an id and an index that may no
 * longer match the list; selected and currentServer resolve it each time they are asked.
 */
#include "services/subscriptions/subscription_list.h"

#include <algorithm>

#include "services/store/store_keys.h"
#include "services/store/store_writes.h"
#include "text/text.h"

namespace zelvan {

SubscriptionList::SubscriptionList(SecureStore& store) : store_(store) {}

QCoro::Task<> SubscriptionList::load(bool readOnly) {
    const std::optional<std::string> stored = co_await store_.read(store_keys::kSubscriptions);
    std::string error;
    items_ = Subscription::decodeList(stored, &error);
    // Sized before the loop, since touch writes into an existing slot. Numbering goes on from
    // lastRevision_, so a second load reuses no earlier revision.
    revisions_.assign(items_.size(), 0);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        touch(i);
    }
    if (!error.empty() && !readOnly) {
        co_await backUpUnreadable(store_, store_keys::kSubscriptions, *stored, error);
    }
    // "id|index"; a text that does not split into exactly two pieces is an id alone.
    if (std::optional<std::string> selection = co_await store_.read(store_keys::kSelected)) {
        selectedId_ = *selection;
        const std::vector<std::string> pieces = text::split(*selection, "|");
        // "abc|3" gives id "abc" and index 3; a second piece that parseInt rejects gives index 0.
        // With one piece or three, the whole text stays the id and the index is left as it was.
        if (pieces.size() == 2) {
            selectedId_ = pieces[0];
            selectedIndex_ = text::parseInt(pieces[1]).value_or(0);
        }
    }
}

QCoro::Task<> SubscriptionList::save() {
    co_await store_.write(store_keys::kSubscriptions, Subscription::encodeList(items_));
    co_await saveSelection();
}

QCoro::Task<> SubscriptionList::saveSelection() {
    // The stored id is that of the subscription actually shown as selected.
    if (const Subscription* sub = selected()) {
        co_await store_.write(store_keys::kSelected,
                              sub->id + "|" + std::to_string(selectedIndex_));
    }
}

const Subscription* SubscriptionList::find(std::string_view id) const {
    auto match = std::find_if(items_.begin(), items_.end(),
                              [&](const Subscription& sub) { return sub.id == id; });
    return match != items_.end() ? &*match : nullptr;
}

// Overload resolution picks this version on any non-const list, so even a mere lookup there gives
// a new revision; read through a const reference to avoid that.
Subscription* SubscriptionList::find(std::string_view id) {
    auto match = std::find_if(items_.begin(), items_.end(),
                              [&](const Subscription& sub) { return sub.id == id; });
    if (match == items_.end()) {
        return nullptr;
    }
    touch(static_cast<std::size_t>(match - items_.begin()));
    return &*match;
}

void SubscriptionList::touch(std::size_t index) {
    revisions_[index] = ++lastRevision_;
}

const Subscription* SubscriptionList::findByUrl(std::string_view url) const {
    auto match = std::find_if(items_.begin(), items_.end(),
                              [&](const Subscription& sub) { return sub.url == url; });
    return match != items_.end() ? &*match : nullptr;
}

Subscription* SubscriptionList::localGroup() {
    auto match = std::find_if(items_.begin(), items_.end(), [](const Subscription& sub) {
        return sub.url.empty() && !sub.lockedLink && !(sub.provider && sub.provider->lock);
    });
    if (match == items_.end()) {
        return nullptr;
    }
    touch(static_cast<std::size_t>(match - items_.begin()));
    return &*match;
}

bool SubscriptionList::showCatalog() const {
    // An empty list offers the catalog, as none_of is true for no elements.
    return std::none_of(items_.begin(), items_.end(), [](const Subscription& sub) {
        return sub.provider && sub.provider->hideCatalog;
    });
}

Subscription& SubscriptionList::append(Subscription subscription) {
    revisions_.push_back(++lastRevision_);
    return items_.emplace_back(std::move(subscription));
}

void SubscriptionList::remove(std::string_view id) {
    // Runs backwards so that an erase shifts only items already visited; with three items i takes
    // 2, 1, 0. Every item with this id goes, not just the first. `id` must not view text owned by
    // the list, because it is compared again after the erasures.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (items_[i].id == id) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            revisions_.erase(revisions_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (const auto refused = refusals_.find(id); refused != refusals_.end()) {
        refusals_.erase(refused);
    }
    // Comes after the erasures, so front() is the first survivor. The index restarts at 0 because
    // the old one counted another subscription's servers.
    if (selectedId_ == id) {
        selectedId_ = items_.empty() ? std::nullopt : std::optional(items_.front().id);
        selectedIndex_ = 0;
    }
}

const std::string* SubscriptionList::refusal(std::string_view id) const {
    const auto found = refusals_.find(id);
    return found == refusals_.end() ? nullptr : &found->second;
}

void SubscriptionList::setRefusal(const std::string& id, std::optional<std::string> text) {
    if (text) {
        refusals_.insert_or_assign(id, std::move(*text));
    } else {
        refusals_.erase(id);
    }
}

void SubscriptionList::select(std::string id, std::int64_t index) {
    selectedId_ = std::move(id);
    selectedIndex_ = index;
}

const Subscription* SubscriptionList::selected() const {
    if (items_.empty()) {
        return nullptr;
    }
    // An id that is no longer in the list falls back to the first subscription without changing
    // selectedId_.
    const Subscription* chosen = selectedId_ ? find(*selectedId_) : nullptr;
    return chosen != nullptr ? chosen : &items_.front();
}

const ServerItem* SubscriptionList::currentServer() const {
    const Subscription* sub = selected();
    if (sub == nullptr || sub->servers.empty()) {
        return nullptr;
    }
    // The empty check above keeps this at 0 or more, as clamp needs. With three servers `last` is
    // 2: a stored index of 7 gives server 2, and -1 gives server 0.
    const auto last = static_cast<std::int64_t>(sub->servers.size()) - 1;
    return &sub->servers[static_cast<std::size_t>(
        std::clamp<std::int64_t>(selectedIndex_, 0, last))];
}

}  // namespace zelvan
