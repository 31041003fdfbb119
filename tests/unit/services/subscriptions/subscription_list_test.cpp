// The subscription list as stored: the list and the selection under their own keys, the
// selection read from damaged text, the selected server clamped, the local group of keys, and
// the revisions that tell a view which subscriptions may have changed.
#include "services/subscriptions/subscription_list.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "services/store/store_keys.h"
#include "support/run_task.h"

namespace zelvan {
namespace {

using testing::runTask;

Subscription withServers(std::string id, std::string url, int servers) {
    Subscription sub;
    sub.id = std::move(id);
    sub.url = std::move(url);
    for (int i = 0; i < servers; ++i) {
        sub.servers.emplace_back(sub.id + std::to_string(i), "vless://u@h:1");
    }
    return sub;
}

// Two subscriptions: "a" with servers a0, a1 and "b" with b0, b1, b2.
void storeTwo(SecureStore& store) {
    store.writeNow(store_keys::kSubscriptions,
                   Subscription::encodeList({withServers("a", "https://a.example/s", 2),
                                             withServers("b", "https://b.example/s", 3)}));
}

class SubscriptionListTest : public ::testing::Test {
protected:
    SubscriptionListTest() { storeTwo(store); }

    QTemporaryDir temp;
    SecureStore store{temp.path().toStdString()};
};

TEST_F(SubscriptionListTest, TheStoredSelectionIsReadAsWellAsItCanBe) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> id;
        std::int64_t index;
        const char* shown;  // the subscription selected(), which a damaged id falls back from
        const char* server;
    };
    const std::vector<Case> cases = {
        {"b|1", "b", 1, "b", "b1"},
        {"b|7", "b", 7, "b", "b2"},  // past the end: the last server
        {"b|-1", "b", -1, "b", "b0"},
        {"b", "b", 0, "b", "b0"},
        {"b|x", "b", 0, "b", "b0"},
        {"b|1|2", "b|1|2", 0, "a", "a0"},  // no subscription has that id
        {"gone|1", "gone", 1, "a", "a1"},
        {std::nullopt, std::nullopt, 0, "a", "a0"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        SecureStore own(folder.path().toStdString());
        storeTwo(own);
        if (c.stored) {
            own.writeNow(store_keys::kSelected, *c.stored);
        }
        SubscriptionList list(own);
        runTask(list.load());
        const std::string what = c.stored.value_or("(none)");
        EXPECT_EQ(list.selectedId(), c.id) << what;
        EXPECT_EQ(list.selectedIndex(), c.index) << what;
        ASSERT_NE(list.selected(), nullptr) << what;
        EXPECT_EQ(list.selected()->id, c.shown) << what;
        ASSERT_NE(list.currentServer(), nullptr) << what;
        EXPECT_EQ(list.currentServer()->name, c.server) << what;
    }
}

TEST_F(SubscriptionListTest, TheSelectionIsStoredByTheSubscriptionShown) {
    SubscriptionList list(store);
    runTask(list.load());
    list.select("b", 2);
    runTask(list.saveSelection());
    EXPECT_EQ(store.readNow(store_keys::kSelected), "b|2");

    // An id that names nothing is stored as the subscription shown in its place.
    list.select("nothing", 1);
    runTask(list.saveSelection());
    EXPECT_EQ(store.readNow(store_keys::kSelected), "a|1");

    // Removing the selected subscription selects the first one left.
    list.select("b", 2);
    list.remove("b");
    EXPECT_EQ(list.selectedId(), "a");
    EXPECT_EQ(list.selectedIndex(), 0);
    runTask(list.save());
    SubscriptionList again(store);
    runTask(again.load());
    ASSERT_EQ(again.all().size(), 1u);
    EXPECT_EQ(again.selectedId(), "a");

    // With nothing left there is nothing to select, and the stored selection stays.
    again.remove("a");
    runTask(again.save());
    EXPECT_EQ(again.selected(), nullptr);
    EXPECT_EQ(again.currentServer(), nullptr);
    EXPECT_EQ(store.readNow(store_keys::kSelected), "a|0");
}

TEST_F(SubscriptionListTest, TheLocalGroupIsTheFirstWithoutAnAddressOrASellersLock) {
    SubscriptionList list(store);
    runTask(list.load());
    EXPECT_EQ(list.localGroup(), nullptr);

    Subscription locked = withServers("locked", "", 1);
    locked.lockedLink = true;
    list.append(std::move(locked));
    Subscription sellers = withServers("sellers", "", 1);
    sellers.provider = ProviderConfig{};
    sellers.provider->lock = true;
    list.append(std::move(sellers));
    EXPECT_EQ(list.localGroup(), nullptr);

    list.append(withServers("mine", "", 1));
    list.append(withServers("later", "", 1));
    ASSERT_NE(list.localGroup(), nullptr);
    EXPECT_EQ(list.localGroup()->id, "mine");
}

// Every way to change a subscription gives it a new revision, and only it; reading leaves every
// revision as it was. A view that keeps rows by revision would otherwise show stale servers.
TEST_F(SubscriptionListTest, ASubscriptionHandedOutToBeChangedGetsANewRevision) {
    SubscriptionList list(store);
    runTask(list.load());
    const auto revisions = [&] {
        std::vector<std::uint64_t> all;
        for (std::size_t i = 0; i < list.all().size(); ++i) {
            all.push_back(list.revision(i));
        }
        return all;
    };
    const std::vector<std::uint64_t> loaded = revisions();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_NE(loaded[0], loaded[1]);

    // Reading: the const find, the selection, the current server.
    const SubscriptionList& reader = list;
    EXPECT_NE(reader.find("b"), nullptr);
    list.select("b", 1);
    EXPECT_NE(list.currentServer(), nullptr);
    EXPECT_EQ(revisions(), loaded);

    // Changing through the non-const find: "b" alone moves on.
    list.find("b")->servers.pop_back();
    std::vector<std::uint64_t> now = revisions();
    EXPECT_EQ(now[0], loaded[0]);
    EXPECT_NE(now[1], loaded[1]);

    // The local group: appended, then handed out again to be changed.
    list.append(withServers("mine", "", 1));
    const std::uint64_t appended = list.revision(2);
    list.localGroup()->servers.emplace_back("m1", "vless://u@h:2");
    EXPECT_NE(list.revision(2), appended);

    // A removal keeps the others' revisions beside their subscriptions.
    now = revisions();
    list.remove("a");
    ASSERT_EQ(list.all().size(), 2u);
    EXPECT_EQ(list.all()[0].id, "b");
    EXPECT_EQ(revisions(), (std::vector<std::uint64_t>{now[1], now[2]}));

    // A subscription added again under a removed one's id is not taken for it.
    list.append(withServers("a", "https://a.example/s", 2));
    for (const std::uint64_t earlier : loaded) {
        EXPECT_NE(list.revision(2), earlier);
    }

    // Loading again: every subscription is new.
    runTask(list.load());
    for (const std::uint64_t revision : revisions()) {
        EXPECT_GT(revision, now[2]);
    }
}

}  // namespace
}  // namespace zelvan
