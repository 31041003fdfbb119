#pragma once
// What the user made of the window and should find again: whether the first run is over, and
// which subscriptions are collapsed (in the order they were collapsed, as stored).

#include <QCoro/QCoroTask>
#include <string>
#include <string_view>
#include <vector>

#include "services/store/storage.h"

namespace zelvan {

class ViewState {
public:
    // `store` outlives the view state.
    explicit ViewState(SecureStore& store);

    // A stored subscription counts as having passed the first run.
    QCoro::Task<> load(bool hasSubscriptions);

    bool onboarded() const { return onboarded_; }
    // Stored before it returns.
    QCoro::Task<> finishOnboarding();
    // Stored in the background: something was just added.
    void markOnboarded();

    const std::vector<std::string>& collapsedIds() const { return collapsedIds_; }
    bool isCollapsed(std::string_view subscriptionId) const;
    void toggleCollapsed(std::string subscriptionId);
    // Shows a subscription's servers; true when it was collapsed.
    bool expand(std::string_view subscriptionId);

private:
    void storeCollapsed();

    SecureStore& store_;
    bool onboarded_ = false;
    std::vector<std::string> collapsedIds_;
};

}  // namespace zelvan
