// What the window should find again: the end of the first run and the collapsed subscriptions,
// read from damaged text and stored in the order they were collapsed.
#include "services/controller/view_state.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "services/store/store_keys.h"
#include "support/run_task.h"
#include "support/within.h"

namespace zelvan {
namespace {

using testing::runTask;
using testing::within;

// The store is built from the folder's path, so the folder must be declared first. It is then also
// removed last, after the store is gone.
class ViewStateTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    SecureStore store{temp.path().toStdString()};
};

TEST_F(ViewStateTest, TheFirstRunIsOverWhenStoredOrWhenSomethingWasAdded) {
    // Of the stored values only "1" ends the first run here; "0" and "yes" do not. With nothing
    // stored, having a subscription is enough.
    struct Case {
        std::optional<std::string> stored;
        bool hasSubscriptions;
        bool onboarded;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, false}, {std::nullopt, true, true}, {"1", false, true},
        {"0", false, false},          {"yes", false, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        // A store of its own for each case, so one case's value cannot be read by the next.
        SecureStore own(folder.path().toStdString());
        if (c.stored) {
            own.writeNow(store_keys::kOnboarded, *c.stored);
        }
        ViewState view(own);
        runTask(view.load(c.hasSubscriptions));
        EXPECT_EQ(view.onboarded(), c.onboarded)
            << c.stored.value_or("(none)") << " " << c.hasSubscriptions;
    }

    ViewState view(store);
    runTask(view.load(false));
    runTask(view.finishOnboarding());
    EXPECT_TRUE(view.onboarded());
    EXPECT_EQ(store.readNow(store_keys::kOnboarded), "1");
}

TEST_F(ViewStateTest, CollapsedSubscriptionsKeepTheirOrderWithoutRepeats) {
    // Loading drops the empty entry and the second "b", and the first place of each id counts:
    // "b,,a,b,c" gives b, a, c.
    store.writeNow(store_keys::kCollapsed, "b,,a,b,c");
    ViewState view(store);
    runTask(view.load(true));
    EXPECT_EQ(view.collapsedIds(), (std::vector<std::string>{"b", "a", "c"}));

    view.toggleCollapsed("a");  // expanded
    view.toggleCollapsed("d");  // collapsed, last
    EXPECT_EQ(view.collapsedIds(), (std::vector<std::string>{"b", "c", "d"}));
    // Tells whether anything changed: true when "b" was collapsed until now, false the second
    // time.
    EXPECT_TRUE(view.expand("b"));
    EXPECT_FALSE(view.expand("b"));
    // The write happens in the background, so the store is polled until the last of the changes
    // has arrived.
    EXPECT_TRUE(within(1000, [&] { return store.readNow(store_keys::kCollapsed) == "c,d"; }));

    // A second view on the same store shows that the order survives a restart.
    ViewState again(store);
    runTask(again.load(true));
    EXPECT_EQ(again.collapsedIds(), (std::vector<std::string>{"c", "d"}));
    EXPECT_TRUE(again.isCollapsed("d"));
    EXPECT_FALSE(again.isCollapsed("b"));
}

}  // namespace
}  // namespace zelvan
