// Adding keys, deep links, locked links and subscriptions; removing; the selected server's JSON.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <regex>
#include <set>

#include "core/subscription/subscription_changes.h"
#include "services/controller/app_controller.h"
#include "support/controller_harness.h"
#include "text/base64.h"
#include "text/uri.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;
using testing::runTask;

// A test first seeds what start() will find (stored values, served routes, the fake platform, the
// clipboard), then sends text or a URL through updates(). The returned Outcome is checked along
// with the list in memory and the stored values, because each of them can go wrong alone: a
// download may work while the write fails, for instance.
class AddTest : public ControllerHarness {
protected:
    // Names of the servers of the local group (the one subscription without URL).
    std::vector<std::string> localNames() const {
        // The first group without a URL wins. LocalGroupRules has two such groups and therefore
        // reads the controller's list directly.
        for (const Subscription& sub : controller->list().all()) {
            if (sub.url.empty()) {
                std::vector<std::string> names;
                for (const ServerItem& server : sub.servers) {
                    names.push_back(server.name);
                }
                return names;
            }
        }
        // A missing local group and one without servers give the same empty list, so refused
        // inputs can be compared with {}.
        return {};
    }
};

TEST_F(AddTest, RecognisesEachKindOfText) {
    // The config's "remarks" becomes the server's name, which is why the outcome for this text
    // reads "Hand made".
    const std::string json = R"({"remarks":"Hand made","outbounds":[{"protocol":"freedom"}]})";
    // This is already one deep link. The table wraps it once more, so a ":" of the key is "%3A" at
    // the first level and "%253A" at the second. Each unwrapping therefore has to decode exactly
    // once.
    const std::string addLink = "zelvan://add/" + uri::encodeComponent(link("Alpha"));
    // `levels` add links around a key, each escaping the one inside.
    const auto nested = [&](int levels) {
        // With 0 levels this is the bare key. The table asks for one level more than
        // kMaxAddLinkDepth, and the whole text is then refused although a good key sits at the
        // bottom.
        std::string text = link("Deep");
        for (int level = 0; level < levels; ++level) {
            text = "zelvan://add/" + uri::encodeComponent(text);
        }
        return text;
    };
    struct Case {
        std::string text;
        bool added;
        // nullopt stands for a refusal without words: blank text gives ok = false and an empty
        // outcome text, hence value_or("") in the check.
        std::optional<std::string> message;
        std::vector<std::string> local;  // the local group afterwards
    };
    // The broken-key rows differ on purpose: a lone bad key (port 65536, one above the range)
    // fails with the parser's reason, while a bad key next to a good one is only counted in a
    // successful outcome. The last row is nothing but spaces, yet it expects the length message
    // and not the silent refusal of blank text, which pins the order: length is checked before
    // blankness.
    const Case cases[] = {
        {"  \n\t ", false, std::nullopt, {}},
        {"hello", false, "This is not a VPN link", {}},
        {"ftp://files.example/sub", false, "This is not a VPN link", {}},
        {"{\"log\":{}}",
         false,
         "Could not read the JSON: an Xray config with \"outbounds\" is needed",
         {}},
        {"[1, 2]",
         false,
         "Could not read the JSON: an Xray config with \"outbounds\" is needed",
         {}},
        // Broken escapes in a deep link make no link, and no error escapes.
        {"zelvan://add/vless%3A%2F%2F%ZZ", false, "This is not a VPN link", {}},
        {"happ://add/%E0%A4", false, "This is not a VPN link", {}},
        {"  " + link("Alpha") + "  ", true, "Server added: Alpha", {"Alpha"}},
        {json, true, "Server added: Hand made", {"Hand made"}},
        {"HAPP://ADD/" + uri::encodeComponent(link("Beta")), true, "Server added: Beta", {"Beta"}},
        // A deep link inside a deep link is followed again.
        {"zelvan://add/" + uri::encodeComponent(addLink), true, "Server added: Alpha", {"Alpha"}},
        {link("One") + "\r\n" + link("Two"), true, "Servers added: 2", {"One", "Two"}},
        {nested(kMaxAddLinkDepth + 1), false, "Too many links inside each other", {}},
        {"vless://id@h:65536",
         false,
         "Could not read the key: the port must be a whole number from 1 to 65535",
         {}},
        {"vless://id@h:abc\n" + link("Alpha"),
         true,
         "Server added: Alpha (unreadable: 1)",
         {"Alpha"}},
        {std::string(kMaxPastedBytes + 1, ' '), false, "The text is too long (over 8 MB)", {}},
    };
    for (const Case& c : cases) {
        // Each row needs an empty store, and the wipe has to come before start() reads it.
        // Otherwise the "Alpha" of one row would still be in the group, and the next row with
        // "Alpha" would report a known key instead of an added one.
        std::filesystem::remove_all(folder);
        AppController& app = start();
        const Outcome outcome = runTask(app.updates().addFromText(c.text));
        EXPECT_EQ(outcome.ok, c.added) << c.text;
        EXPECT_EQ(outcome.text, c.message.value_or("")) << c.text;
        // The outcome is the caller's alone: nothing travels on the shared message stream.
        EXPECT_EQ(shown.take(), std::nullopt) << c.text;
        EXPECT_EQ(localNames(), c.local) << c.text;
        // Onboarding is finished by a successful addition alone; a refused text leaves the flag
        // unset.
        EXPECT_EQ(app.view().onboarded(), c.added) << c.text;
    }
}

TEST_F(AddTest, KeysGoToOneLocalGroupWithoutDuplicates) {
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addFromText(link("A"))).ok);
    // Kept to show at the end that later keys joined this very group instead of opening another
    // one.
    const std::string groupId = app.list().all().at(0).id;
    EXPECT_EQ(app.list().all()[0].name, "My keys");
    EXPECT_EQ(storedValue("onboarded"), "1");

    // Two new keys at once: both added, the first of them selected.
    EXPECT_EQ(runTask(app.updates().addFromText(link("B") + "\n" + link("C"))),
              Outcome::done("Servers added: 2"));
    // The group now holds A, B, C, so index 1 is B, the first of the two new keys and not the
    // last.
    EXPECT_EQ(app.list().selectedIndex(), 1);

    // A key already there adds nothing, selects it and says so, as a success.
    EXPECT_EQ(runTask(app.updates().addFromText(link("B"))),
              Outcome::done("This key is already in \"My keys\""));
    EXPECT_EQ(app.list().selectedIndex(), 1);

    // Only keys already in the group count as duplicates: an input that repeats a new key
    // adds it twice; a known key in the input is skipped.
    EXPECT_EQ(runTask(app.updates().addFromText(link("A") + "\n" + link("D") + "\n" + link("D"))),
              Outcome::done("Servers added: 2"));
    // A was skipped and both copies of D were appended to A, B, C. The message counts 2 because it
    // leaves out the skipped key.
    EXPECT_EQ(localNames(), (std::vector<std::string>{"A", "B", "C", "D", "D"}));
    EXPECT_EQ(app.list().all().size(), 1u);
    EXPECT_EQ(app.list().selectedId(), groupId);
    // Index 3 is the first D. The selection goes to the first key really added, not to the known A
    // that opens the input.
    EXPECT_EQ(app.list().selectedIndex(), 3);
    // The selection is stored as "<subscription id>|<server index>", the same form other tests
    // seed before start().
    EXPECT_EQ(storedValue("selected"), groupId + "|3");
    EXPECT_EQ(storedSubs().at(0).servers.size(), 5u);
    // Keys are not measured on their own.
    EXPECT_TRUE(engine->probed.empty());
}

TEST_F(AddTest, LocalGroupRules) {
    // A group locked by its seller is no local group; a collapsed local group is expanded.
    Subscription sellerKeys = subscription("seller", "", {"S"});
    // This group has no URL either, so the seller's lock is the only thing that keeps new keys out
    // of it.
    sellerKeys.provider = ProviderConfig();
    sellerKeys.provider->lock = true;
    Subscription mine = subscription("mine", "", {"M"});
    mine.name = "Mine";
    storedSubs({sellerKeys});
    // Collapsed ids are stored as one comma-separated text. "x" belongs to no group here; it shows
    // that expanding "mine" removes that id alone and leaves the others.
    stored("collapsed", "x,mine");
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addFromText(link("New"))).ok);
    ASSERT_EQ(app.list().all().size(), 2u);
    // With only the locked group present a new local group is made behind it, under the default
    // name, and the seller's single server stays as it was.
    EXPECT_EQ(app.list().all()[1].name, "My keys");
    EXPECT_EQ(app.list().all()[0].servers.size(), 1u);

    // The stored list is replaced before a second controller reads it; `app` is not used from here
    // on.
    storedSubs({sellerKeys, mine});
    AppController& again = start();
    EXPECT_EQ(runTask(again.updates().addFromText(link("M"))),
              Outcome::done("This key is already in \"Mine\""));
    // A known key is enough to expand the group: nothing was added, yet "mine" has left both the
    // view's list and the stored text.
    EXPECT_EQ(again.view().collapsedIds(), std::vector<std::string>{"x"});
    EXPECT_EQ(storedValue("collapsed"), "x");
}

TEST_F(AddTest, SubscriptionUrlIsDownloadedSelectedAndMeasured) {
    serve("/sub", {"Alpha", "Beta"});
    // A local group exists beforehand, so the new subscription lands at index 1 and the selection
    // has to move away from the older group.
    storedSubs({subscription("keys", "", {"K"})});
    AppController& app = start();
    QSignalSpy changed(&app, &AppController::changed);
    EXPECT_EQ(runTask(app.updates().addFromText(server.url("/sub"))),
              Outcome::done("Subscription added: 2 servers"));

    ASSERT_EQ(app.list().all().size(), 2u);
    const Subscription& sub = app.list().all()[1];
    EXPECT_EQ(sub.url, server.url("/sub"));
    EXPECT_EQ(sub.name, "127.0.0.1");  // no title: named after the host
    EXPECT_FALSE(sub.lockedLink);
    EXPECT_TRUE(sub.updatedAt.has_value());
    // The id is made here and not taken from the server. Twelve characters from 0-9 and a-z
    // contain neither "|" nor ",", the separators of the stored selection and of the collapsed
    // ids.
    EXPECT_TRUE(std::regex_match(sub.id, std::regex("[0-9a-z]{12}")));
    EXPECT_EQ(app.list().selectedId(), sub.id);
    EXPECT_EQ(app.list().selectedIndex(), 0);
    EXPECT_GT(changed.count(), 0);
    // Seller metadata is asked for by host alone, without scheme, port or path.
    EXPECT_EQ(platform.synced, std::vector<std::string>{"127.0.0.1"});

    // The new subscription is measured and the values are stored at the end.
    ASSERT_TRUE(waitFor([&] { return !app.latency().pinging() && engine->probed.size() == 2; }));
    // The wait above needs both conditions: two probes do not yet say that the run is over and its
    // values stored, and a run that has not begun is not pinging either. The older local key "K"
    // is missing from the probes because only the new subscription is measured.
    EXPECT_EQ(engine->probed, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(storedSubs().at(1).servers.at(1).ping, Ping::measured(50));
    EXPECT_EQ(storedValue("selected"), sub.id + "|0");
    EXPECT_EQ(storedValue("onboarded"), "1");
}

TEST_F(AddTest, SubscriptionTakesTitleTrafficAndSellerMetadata) {
    // The title is base64 of UTF-8 text behind a "base64:" mark, which lets a Cyrillic name travel
    // in an ASCII header. In the traffic header the fields are split by ";" and "expire" counts
    // seconds since 1970.
    serve("/titled", {"Alpha"},
          {{"profile-title", "base64:" + base64::encode("Быстрый VPN")},
           {"subscription-userinfo", "upload=10; download=20; total=300; expire=4102444800"},
           {"support-url", "https://help.example"}});
    ProviderConfig seller;
    seller.provider = "acme";
    seller.name = "Acme";
    // The fake platform looks sellers up by host, so any subscription served from the local test
    // server would get this one.
    platform.providers["127.0.0.1"] = seller;
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addSubscriptionUrl(server.url("/titled"))).ok);
    const Subscription& sub = app.list().all().at(0);
    EXPECT_EQ(sub.name, "Быстрый VPN");
    EXPECT_EQ(sub.upload, 10);
    EXPECT_EQ(sub.download, 20);
    EXPECT_EQ(sub.total, 300);
    EXPECT_EQ(sub.expiresAt, DateTime::fromEpochSeconds(4102444800));
    EXPECT_EQ(sub.supportUrl, "https://help.example");
    EXPECT_EQ(sub.provider, seller);

    // A platform that fails leaves the subscription without metadata, and it is still added.
    platform.syncError = "platform down";
    serve("/other", {"Beta"});
    ASSERT_TRUE(runTask(app.updates().addSubscriptionUrl(server.url("/other"))).ok);
    // "acme" is still registered for this host, so nullopt shows that a failed sync takes nothing
    // over from the first subscription either.
    EXPECT_EQ(app.list().all().at(1).provider, std::nullopt);
}

TEST_F(AddTest, FailedDownloadAddsNothing) {
    // The rows fail at three different stages: the server answers with an error status, it answers
    // well but the body holds no server, and no connection is made at all.
    serveStatus("/gone", 404);
    routes["/empty"] = testing::HttpResponse::ok("# nothing here\n");
    struct Case {
        std::string url;
        std::string message;
        bool exact;  // else the HTTP client's own description follows
    };
    const Case cases[] = {
        {server.url("/gone"),
         "Could not load the subscription: Exception: Subscription returned error 404", true},
        {server.url("/empty"),
         "Could not load the subscription: Exception: No servers in the subscription", true},
        {"http://127.0.0.1:" + std::to_string(testing::LocalHttpServer::closedPort()) + "/x",
         "Could not load the subscription: ", false},
    };
    // One controller serves all rows, unlike in the table of text kinds. Nothing may be added, so
    // a leftover from one row would show up in the checks of the next.
    AppController& app = start();
    for (const Case& c : cases) {
        const Outcome outcome = runTask(app.updates().addFromText(c.url));
        EXPECT_FALSE(outcome.ok);
        const std::string& message = outcome.text;
        if (c.exact) {
            EXPECT_EQ(message, c.message);
        } else {
            EXPECT_TRUE(message.starts_with(c.message) && message.size() > c.message.size())
                << message;
        }
        EXPECT_TRUE(app.list().all().empty());
        EXPECT_FALSE(app.view().onboarded());
    }
    // The key is absent, not an empty list: a failed download does not even cause a write.
    EXPECT_EQ(storedValue("subscriptions"), std::nullopt);
}

// The download worked and the store did not: the message says so, and the subscription stays
// listed for the next write.
TEST_F(AddTest, AFailedWriteIsNoFailedDownload) {
    serve("/sub", {"Alpha"});
    AppController& app = start();
    // Created after start(), so that start-up meets an ordinary store and only the later write
    // finds a directory standing under the file's name.
    std::filesystem::create_directory(folder / "subscriptions");  // no file can replace it
    Outcome outcome = runTask(app.updates().addFromText(server.url("/sub")));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.starts_with("Could not save the subscription: ")) << outcome.text;
    ASSERT_EQ(app.list().all().size(), 1u);
    // The list in memory is not rolled back when the write fails; the downloaded servers stay
    // usable.
    EXPECT_EQ(app.list().all()[0].servers.at(0).name, "Alpha");

    // A key, as a deep link brings it: the failure is an outcome, not an error nobody sees.
    outcome = runTask(app.updates().addFromText("ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8388#Key"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.starts_with("Could not save the key: ")) << outcome.text;
    // The second entry is the new local group. The first has a URL, so it could not take the key,
    // and both stay listed although neither was saved.
    EXPECT_EQ(app.list().all().size(), 2u);
}

TEST_F(AddTest, KnownUrlIsRefreshedInstead) {
    serve("/sub", {"Alpha"});
    storedSubs({subscription("a", server.url("/sub"), {"Old"}), subscription("b", "", {"K"})});
    // The other group is selected at first, so the check for "a" below shows that a refresh moves
    // the selection as an addition does.
    stored("selected", "b|0");
    AppController& app = start();
    EXPECT_EQ(runTask(app.updates().addFromText(server.url("/sub"))),
              Outcome::done("Subscription updated: 1 servers"));
    ASSERT_EQ(app.list().all().size(), 2u);
    EXPECT_EQ(app.list().selectedId(), "a");
    // The servers were replaced inside the existing entry, which keeps its id "a" and its place in
    // the list.
    EXPECT_EQ(app.list().all()[0].servers.at(0).name, "Alpha");
}

TEST_F(AddTest, OverlappingAdditionsOfOneUrlMakeOneSubscription) {
    serve("/slow", {"Alpha", "Beta"});
    // The delay holds both answers back, so neither call can find the URL in the list when it
    // begins. The duplicate has to be noticed after the download, just before adding.
    routes["/slow"].delay = 100ms;
    AppController& app = start();
    // The lambda needs a name: its coroutine reaches the captures through the lambda object, which
    // must live until the task has ended.
    auto both = [&]() -> QCoro::Task<std::pair<Outcome, Outcome>> {
        // A QCoro::Task starts running when it is called, so both downloads are under way before
        // the first co_await. Awaiting this one at once would run them one after the other and
        // miss the overlap.
        QCoro::Task<Outcome> first = app.updates().addSubscriptionUrl(server.url("/slow"));
        QCoro::Task<Outcome> second =
            app.updates().addFromText("zelvan://add/" + uri::encodeComponent(server.url("/slow")));
        Outcome firstAdded = co_await std::move(first);
        Outcome secondAdded = co_await std::move(second);
        co_return std::make_pair(std::move(firstAdded), std::move(secondAdded));
    };
    // Whichever download ends first adds the subscription; the other refreshes it.
    const auto [first, second] = runTask(both());
    EXPECT_TRUE(first.ok && second.ok);
    // Either call may finish first, so the texts are compared without order, but still with their
    // number: two "added" would fail.
    EXPECT_EQ(std::multiset<std::string>({first.text, second.text}),
              std::multiset<std::string>(
                  {"Subscription added: 2 servers", "Subscription updated: 2 servers"}));
    ASSERT_EQ(app.list().all().size(), 1u);
    EXPECT_EQ(storedSubs().size(), 1u);
    EXPECT_EQ(app.list().selectedId(), app.list().all()[0].id);
}

TEST_F(AddTest, LockedLinksGoThroughThePlatform) {
    serve("/locked", {"Alpha"});
    // Maps the code of a locked link to the real subscription URL, which the user's text does not
    // contain.
    platform.links["AbC"] = server.url("/locked");
    AppController& app = start();
    // Upper-case prefix, code cut at "?", its own letter case kept.
    EXPECT_EQ(runTask(app.updates().addFromText("  ZELVAN://LOCK/AbC?ref=x  ")),
              Outcome::done("Subscription added: 1 servers"));
    EXPECT_EQ(platform.activated, std::vector<std::string>{"AbC"});
    ASSERT_EQ(app.list().all().size(), 1u);
    // The mark has consequences later: SelectedServerJson shows that servers of such a
    // subscription do not give out their config.
    EXPECT_TRUE(app.list().all()[0].lockedLink);

    // The platform's own message.
    EXPECT_EQ(runTask(app.updates().addFromText("app://lock/Nope/extra#frag")),
              Outcome::failed("Link not found"));
    // The code also ends at "/", so "Nope/extra#frag" asks for "Nope". The "app" scheme is
    // accepted as well as "zelvan".
    EXPECT_EQ(platform.activated.back(), "Nope");
}

TEST_F(AddTest, LockedLinkWithoutPlatformIsRefused) {
    // Has to be set before start(), which builds the controller with or without the platform.
    withPlatform = false;
    AppController& app = start();
    EXPECT_EQ(runTask(app.updates().addFromText("zelvan://lock/AbC")),
              Outcome::failed("The seller platform is not available"));
    // The language is switched while the controller is running, and the next refusal is already
    // Russian: the text is chosen when the outcome is made, not at start-up.
    Lang::setCurrent("ru");
    EXPECT_EQ(runTask(app.updates().addLockedLink("AbC")),
              Outcome::failed("Платформа продавцов недоступна"));
}

TEST_F(AddTest, Clipboard) {
    AppController& app = start();  // no clipboard at all
    EXPECT_EQ(runTask(app.updates().addFromClipboard()), Outcome::failed("The clipboard is empty"));

    // Blank text counts as an empty clipboard and gets a message, whereas addFromText refuses the
    // same text without a word.
    clipboard = [] { return std::string(" \n "); };
    EXPECT_EQ(runTask(start().updates().addFromClipboard()),
              Outcome::failed("The clipboard is empty"));

    // The line breaks around the key are dropped, and the outcome reads as if the key had been
    // passed to addFromText.
    clipboard = [] { return "\n" + link("Copied") + "\n"; };
    EXPECT_EQ(runTask(start().updates().addFromClipboard()), Outcome::done("Server added: Copied"));
}

TEST_F(AddTest, RemovingTheSelectedSubscriptionWhileConnected) {
    // The selected "b" stands in the middle, so the check can tell a fallback to the first entry
    // from one to the next. Names under ".invalid" are reserved and never resolve, so no real host
    // is involved.
    storedSubs({subscription("a", "", {"A"}), subscription("b", "https://b.invalid/s", {"B"}),
                subscription("c", "https://c.invalid/s", {"C"})});
    stored("selected", "b|0");
    AppController& app = start();
    runTask(app.tunnel().connectTunnel());
    ASSERT_TRUE(std::holds_alternative<tunnel::Connected>(app.tunnel().state()));

    runTask(app.removeSubscription("b"));
    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(app.tunnel().state()));
    // The tunnel was using a server of "b", so it is closed, and the selection falls back to the
    // first server of the first remaining subscription.
    EXPECT_EQ(app.list().selectedId(), "a");
    EXPECT_EQ(storedValue("selected"), "a|0");
    EXPECT_EQ(storedSubs().size(), 2u);

    // Another subscription goes without touching the connection or the selection.
    runTask(app.tunnel().connectTunnel());
    runTask(app.removeSubscription("c"));
    // Still the 1 from the removal before: the tunnel now runs on "a", which "c" has nothing to do
    // with.
    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_EQ(app.list().selectedId(), "a");
    EXPECT_EQ(app.list().all().size(), 1u);
}

TEST_F(AddTest, SelectedServerJson) {
    // Three configs for three outcomes: one without "remarks", one with its own and one that is no
    // JSON. The two groups below hide their config for different reasons, a locked link and a
    // seller's lock.
    Subscription plain = subscription("plain", "", {});
    plain.servers.push_back(ServerItem("Named", std::nullopt, R"({"outbounds":[]})"));
    plain.servers.push_back(
        ServerItem("Kept", std::nullopt, R"({"remarks":"Own","outbounds":[]})"));
    plain.servers.push_back(ServerItem("Broken", std::nullopt, "{oops"));
    Subscription locked = subscription("locked", "https://l.invalid/s", {"L"});
    locked.lockedLink = true;
    Subscription hidden = subscription("hidden", "https://h.invalid/s", {"H"});
    hidden.provider = ProviderConfig();
    hidden.provider->lock = true;
    storedSubs({plain, locked, hidden});
    AppController& app = start();
    // Nothing was stored as selected, so the first server is in use. The config has no "remarks",
    // so the server's name is added behind the existing keys.
    EXPECT_EQ(app.selectedServerJson(), "{\n  \"outbounds\": [],\n  \"remarks\": \"Named\"\n}");
    runTask(app.select("plain", 1));
    // The config's own "remarks" wins over the server's name "Kept", and the keys stay in their
    // original order instead of being sorted.
    EXPECT_EQ(app.selectedServerJson(), "{\n  \"remarks\": \"Own\",\n  \"outbounds\": []\n}");
    runTask(app.select("plain", 2));
    // Text that cannot be parsed gives nothing at all, not the raw text.
    EXPECT_EQ(app.selectedServerJson(), std::nullopt);
    runTask(app.select("locked", 0));
    EXPECT_EQ(app.selectedServerJson(), std::nullopt);
    runTask(app.select("hidden", 0));
    EXPECT_EQ(app.selectedServerJson(), std::nullopt);
}

TEST(NewIdTest, TwelveRandomDigitsOrLetters) {
    std::set<std::string> ids;
    std::set<char> seen;
    // 2000 ids make 24000 characters, about 667 for each of the 36 possible ones, so a missing
    // character means a wrong alphabet and not bad luck. With 36^12 possible ids a repeat among
    // 2000 is just as unlikely.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = SubscriptionUpdates::newId();
        ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-z]{12}"))) << id;
        ids.insert(id);
        seen.insert(id.begin(), id.end());
    }
    EXPECT_EQ(ids.size(), 2000u);
    EXPECT_EQ(seen.size(), 36u);  // every character of the alphabet turns up
}

}  // namespace
}  // namespace zelvan
