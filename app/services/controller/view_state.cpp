/*
 * Keeps the first-run flag and the collapsed ids in memory and writes their changes through to the
 * store. load fills both from the store; the getters then read memory alone and do not wait.
 */
#include "services/controller/view_state.h"

#include <algorithm>

#include "services/store/store_keys.h"
#include "services/store/store_writes.h"
#include "text/text.h"

namespace zelvan {

ViewState::ViewState(SecureStore& store) : store_(store) {}

QCoro::Task<> ViewState::load(bool hasSubscriptions) {
    onboarded_ = co_await store_.read(store_keys::kOnboarded) == std::optional<std::string>("1") ||
                 hasSubscriptions;
    collapsedIds_.clear();
    if (std::optional<std::string> collapsed = co_await store_.read(store_keys::kCollapsed)) {
        for (std::string& id : text::split(*collapsed, ",")) {
            // Drops empty and repeated entries: "a,,b,a" becomes a, b.
            if (!id.empty() && !isCollapsed(id)) {
                collapsedIds_.push_back(std::move(id));
            }
        }
    }
}

QCoro::Task<> ViewState::finishOnboarding() {
    onboarded_ = true;
    co_await store_.write(store_keys::kOnboarded, "1");
}

void ViewState::markOnboarded() {
    onboarded_ = true;
    writeInBackground(store_, store_keys::kOnboarded, "1");
}

bool ViewState::isCollapsed(std::string_view subscriptionId) const {
    return std::find(collapsedIds_.begin(), collapsedIds_.end(), subscriptionId) !=
           collapsedIds_.end();
}

void ViewState::toggleCollapsed(std::string subscriptionId) {
    // When expand returns true it has already removed the id and stored the list, so only the
    // other case is left.
    if (!expand(subscriptionId)) {
        collapsedIds_.push_back(std::move(subscriptionId));
        storeCollapsed();
    }
}

bool ViewState::expand(std::string_view subscriptionId) {
    if (!isCollapsed(subscriptionId)) {
        return false;
    }
    std::erase(collapsedIds_, subscriptionId);
    storeCollapsed();
    return true;
}

void ViewState::storeCollapsed() {
    // Rewrites the whole list, joined by the comma that load splits on, so an id must not contain
    // one.
    writeInBackground(store_, store_keys::kCollapsed, text::join(collapsedIds_, ","));
}

}  // namespace zelvan
