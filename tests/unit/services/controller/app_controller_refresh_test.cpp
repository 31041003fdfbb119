// Refreshing subscriptions, the latency runs and their gate, and the list's view state.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <set>

#include "async/detach.h"
#include "services/controller/app_controller.h"
#include "support/controller_harness.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;
using testing::PingPlan;
using testing::runTask;

// Reads the controller's list back in a form that compares in one line. Each helper looks the
// subscription up by id again, so it shows the state after the latest refresh or run and can be
// called between steps.
class RefreshTest : public ControllerHarness {
protected:
    // The id must be in the list at this moment. The reference leads to what the controller holds,
    // so tests ask again after a step that may replace or remove the subscription instead of
    // keeping the reference.
    const Subscription& sub(const std::string& id) const {
        const Subscription* found = controller->list().find(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    std::vector<std::string> names(const std::string& id) const {
        std::vector<std::string> result;
        for (const ServerItem& server : sub(id).servers) {
            result.push_back(server.name);
        }
        return result;
    }
    // One entry per server in list order: no value when it was not measured, a time such as 30, -1
    // when no answer came and -2 when the probe failed.
    std::vector<std::optional<std::int64_t>> pings(const std::string& id) const {
        std::vector<std::optional<std::int64_t>> result;
        for (const ServerItem& server : sub(id).servers) {
            result.push_back(server.ping.stored());
        }
        return result;
    }
    // numbered("h", 3) gives h0, h1, h2. The latency tests rely on this order when they compare it
    // with the order of the probes.
    static std::vector<std::string> numbered(const std::string& prefix, int count) {
        std::vector<std::string> result;
        for (int i = 0; i < count; ++i) {
            result.push_back(prefix + std::to_string(i));
        }
        return result;
    }
};

using Pings = std::vector<std::optional<std::int64_t>>;

// --- refresh

TEST_F(RefreshTest, RefreshCarriesPingsOverAndKeepsTheSelectionByName) {
    serve("/s", {"A", "B", "C"});
    Subscription before = subscription("s", server.url("/s"), {"A", "B", "C", "B"});
    before.servers[0].ping = Ping::measured(10);
    before.servers[1].ping = Ping::measured(20);
    before.servers[2].ping = Ping::measured(30);
    before.servers[3].ping = Ping::noAnswer();  // a later server of the same name wins
    storedSubs({before});
    // Index 2 is C. The refreshed list begins with C, so the selection has to become index 0 and
    // the stored text "s|0".
    stored("selected", "s|2");
    AppController& app = start();

    // Only the order changed: values and the selection follow the names.
    serve("/s", {"C", "A", "B"},
          {{"profile-title", "Renamed"}, {"subscription-userinfo", "upload=1; total=9"}});
    EXPECT_EQ(runTask(app.updates().refresh("s")),
              Outcome::done("Subscription updated: 3 servers"));
    EXPECT_EQ(names("s"), (std::vector<std::string>{"C", "A", "B"}));
    // C brings 30 from old index 2 and A brings 10 from index 0. B stood at indexes 1 and 3, and
    // the -1 of index 3 replaces the 20 of index 1.
    EXPECT_EQ(pings("s"), (Pings{30, 10, -1}));
    EXPECT_EQ(app.list().selectedIndex(), 0);
    EXPECT_EQ(sub("s").name, "Renamed");
    EXPECT_EQ(sub("s").upload, 1);
    EXPECT_EQ(sub("s").total, 9);
    // The store must follow the memory: the carried values and the moved index are both written,
    // so a restart does not apply an old index to a new order.
    EXPECT_EQ(storedSubs().at(0).servers.at(0).ping, Ping::measured(30));
    EXPECT_EQ(storedValue("selected"), "s|0");

    // The selected name is gone: the selection moves to the first server. A missing title
    // keeps the name.
    serve("/s", {"D", "A"});
    runTask(app.updates().refresh("s"));
    // D has no namesake in the old list and starts unmeasured, while A keeps its 10 through a
    // second refresh.
    EXPECT_EQ(pings("s"), (Pings{std::nullopt, 10}));
    EXPECT_EQ(app.list().selectedIndex(), 0);
    EXPECT_EQ(sub("s").name, "Renamed");
    // Unlike the name, the traffic figures are not kept: without the subscription-userinfo header
    // upload falls from 1 to 0.
    EXPECT_EQ(sub("s").upload, 0);
}

TEST_F(RefreshTest, SelectionElsewhereIsLeftAlone) {
    serve("/s", {"B", "A"});
    storedSubs({subscription("k", "", {"K0", "K1"}), subscription("s", server.url("/s"), {"A"})});
    stored("selected", "k|1");
    AppController& app = start();
    // This moves A, a server of s, from index 0 to 1. The selection belongs to k, so neither its
    // id nor its index may follow that move.
    runTask(app.updates().refresh("s"));
    EXPECT_EQ(app.list().selectedId(), "k");
    EXPECT_EQ(app.list().selectedIndex(), 1);
}

TEST_F(RefreshTest, AFailureIsTheOutcomeAndNeverAMessage) {
    serveStatus("/s", 500);
    storedSubs({subscription("s", server.url("/s"), {"A"})});
    AppController& app = start();
    const Outcome failed = Outcome::failed(
        "Could not update the subscription: Exception: Subscription returned error 500");
    EXPECT_EQ(runTask(app.updates().refresh("s")), failed);
    EXPECT_EQ(runTask(app.updates().refresh("s", true)), failed);
    // The error reaches the caller through the Outcome alone, with or without the second argument;
    // the message log stays empty and the old servers stay in place.
    EXPECT_EQ(shown.take(), std::nullopt);
    EXPECT_EQ(names("s"), std::vector<std::string>{"A"});
    // The mark must go after a failure too, or the next refresh of s would be turned down as
    // already running.
    EXPECT_TRUE(app.updates().refreshingIds().empty());
}

TEST_F(RefreshTest, LocalGroupAndUnknownIdsAreNeverRefreshed) {
    storedSubs({subscription("keys", "", {"K"})});
    AppController& app = start();
    // Attached after start(), so changes signalled during start-up are not counted.
    QSignalSpy changed(&app, &AppController::changed);
    runTask(app.updates().refresh("keys"));
    runTask(app.updates().refresh("nosuch"));
    // The one subscription here has an empty URL, so even a refresh of all finds nothing to
    // download and signals no change.
    runTask(app.updates().refreshAll());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(RefreshTest, OneRefreshPerSubscriptionAtATime) {
    serve("/s", {"A"});
    // Keeps the first download open long enough for the second call to meet it.
    routes["/s"].delay = 100ms;
    storedSubs({subscription("s", server.url("/s"), {"Old"})});
    AppController& app = start();
    detach(app.updates().refresh("s"), "test: ");
    // Holds as soon as detach() returns, with no turn of the event loop in between: the id is
    // marked before the refresh first waits.
    EXPECT_EQ(app.updates().refreshingIds(), std::set<std::string>{"s"});
    EXPECT_EQ(runTask(app.updates().refresh("s")),  // returns at once
              Outcome::done("The subscription is being updated already"));
    EXPECT_EQ(app.updates().refreshingIds(), std::set<std::string>{"s"});
    ASSERT_TRUE(waitFor([&] { return app.updates().refreshingIds().empty(); }));
    // One request for two calls: the second was neither sent nor queued for later.
    EXPECT_EQ(requestsFor("/s"), 1);
    EXPECT_EQ(names("s"), std::vector<std::string>{"A"});
}

TEST_F(RefreshTest, SellerDomainsAreTriedInTurn) {
    // Every host reaches the local server as a proxy, which answers only the routes it has: the
    // others fail at once.
    subscriptionProxy = QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port());
    // A plain http request through a proxy carries the whole URL in its request line, so the
    // routes here are keyed by full URL instead of by path.
    serve("http://second.example/s", {"A"});
    ProviderConfig seller;
    seller.provider = "acme";
    seller.domains = {"first.example", "second.example"};
    platform.providers["third.example"] = seller;
    // The seller is looked up by the host of the stored URL. After the move that host is
    // second.example, so it needs an entry of its own for the next refresh.
    platform.providers["second.example"] = seller;
    storedSubs({subscription("s", "http://third.example/s", {"Old"})});
    AppController& app = start();
    runTask(app.updates().refresh("s"));
    // Moved to the first domain, which failed; the second one answered and is kept.
    EXPECT_EQ(sub("s").url, "http://second.example/s");
    EXPECT_EQ(names("s"), std::vector<std::string>{"A"});
    EXPECT_EQ(sub("s").provider, seller);
    EXPECT_EQ(storedSubs().at(0).url, "http://second.example/s");

    // A host listed after the first domain is moved to the first one again; that still fails,
    // so the download comes from the listed host.
    serve("http://second.example/s", {"B"});
    runTask(app.updates().refresh("s"));
    EXPECT_EQ(sub("s").url, "http://second.example/s");
    EXPECT_EQ(names("s"), std::vector<std::string>{"B"});
    // One request from each of the two refreshes; the attempts at first.example before them are
    // not counted under this URL.
    EXPECT_EQ(requestsFor("http://second.example/s"), 2);

    // When every candidate fails, the last error is shown.
    seller.domains = {"first.example"};
    platform.providers["second.example"] = seller;
    platform.providers["first.example"] = seller;
    const Outcome outcome = runTask(app.updates().refresh("s"));
    // The move to the seller's one remaining domain is kept although nothing could be downloaded
    // from it.
    EXPECT_EQ(sub("s").url, "http://first.example/s");
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.starts_with("Could not update the subscription: ")) << outcome.text;
}

TEST_F(RefreshTest, FirstDomainKeepsItsPlace) {
    subscriptionProxy = QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port());
    serve("http://first.example/s", {"A"});
    ProviderConfig seller;
    seller.domains = {"first.example", "second.example"};
    platform.providers["first.example"] = seller;
    storedSubs({subscription("s", "http://first.example/s", {"Old"})});
    AppController& app = start();
    // The URL already names the first domain and that domain answers, so there is no reason to go
    // on to the second.
    runTask(app.updates().refresh("s"));
    EXPECT_EQ(sub("s").url, "http://first.example/s");
    EXPECT_EQ(names("s"), std::vector<std::string>{"A"});
}

TEST_F(RefreshTest, ASellerCannotMoveASubscriptionToAnAddressOrOffHttps) {
    ProviderConfig seller;
    // An IP address, a host with a port and path, and a host with a user part: put into the URL,
    // each would change more than a domain name.
    seller.domains = {"127.0.0.2", "localhost:1/x", "user@evil.example"};
    platform.providers["127.0.0.1"] = seller;
    serve("/s", {"A"});
    storedSubs({subscription("s", server.url("/s"), {"Old"})});
    AppController& app = start();
    runTask(app.updates().refresh("s"));
    // None of them is a plain domain name: the subscription stays and downloads where it was.
    EXPECT_EQ(sub("s").url, server.url("/s"));
    EXPECT_EQ(names("s"), std::vector<std::string>{"A"});
    // A single request to the original URL, so the refused entries cost no extra download there.
    EXPECT_EQ(requestsFor("/s"), 1);
}

TEST_F(RefreshTest, PlatformFailureKeepsTheSellerMetadata) {
    serve("/s", {"A"});
    Subscription before = subscription("s", server.url("/s"), {"Old"});
    before.provider = ProviderConfig();
    before.provider->name = "Kept";
    storedSubs({before});
    // A failed lookup says nothing about the seller, so the old metadata stands and the download
    // goes ahead. That differs from a lookup that succeeds and finds no entry, which is the second
    // half of this test.
    platform.syncError = "signature mismatch";
    AppController& app = start();
    runTask(app.updates().refresh("s"));
    EXPECT_EQ(sub("s").provider->name, "Kept");
    EXPECT_EQ(names("s"), std::vector<std::string>{"A"});

    // A host the platform does not know loses its metadata.
    platform.syncError.reset();
    runTask(app.updates().refresh("s"));
    EXPECT_EQ(sub("s").provider, std::nullopt);
}

TEST_F(RefreshTest, RevokedSubscriptionIsRemovedEvenQuietly) {
    serve("/s", {"A"});
    serve("/t", {"B"});
    ProviderConfig revoked;
    revoked.revoked = true;
    // Both subscriptions use the same local server under two host names. The revoked entry is
    // keyed by the host of s, so t, reached through localhost, is not touched by it.
    storedSubs(
        {subscription("s", server.url("/s"), {"A"}),
         subscription("t", "http://localhost:" + std::to_string(server.port()) + "/t", {"B"})});
    platform.providers["127.0.0.1"] = revoked;
    AppController& app = start();
    // Nobody asked for a refresh of all: the seller's word comes as a message.
    runTask(app.updates().refreshAll());
    EXPECT_EQ(shown.take(), "The seller has disabled this subscription");
    EXPECT_EQ(shown.lastOk(), false);
    ASSERT_EQ(app.list().all().size(), 1u);
    EXPECT_EQ(app.list().all()[0].id, "t");
    EXPECT_EQ(storedSubs().size(), 1u);
    // The revocation is acted on before the download, so the server is not asked for /s at all.
    EXPECT_EQ(requestsFor("/s"), 0);
}

TEST_F(RefreshTest, RefreshesAtStartAndPeriodicallyUntilDisposed) {
    serve("/s", {"Fresh"});
    storedSubs({subscription("s", server.url("/s"), {"Old"}), subscription("k", "", {"K"})});
    backgroundRefresh = true;
    refreshInterval = 60ms;
    AppController& app = start();
    // The refresh at start accounts for one request; reaching three takes the 60 ms timer as well.
    ASSERT_TRUE(waitFor([&] { return requestsFor("/s") >= 3; }));
    EXPECT_EQ(names("s"), std::vector<std::string>{"Fresh"});
    EXPECT_EQ(shown.take(), std::nullopt);  // quiet

    app.dispose();
    // A refresh may still be under way when dispose() returns. The count is taken once none is, so
    // the 200 ms wait, more than three intervals, can show only requests started by a timer that
    // is still alive.
    ASSERT_TRUE(waitFor([&] { return app.updates().refreshingIds().empty(); }));
    const int after = requestsFor("/s");
    QTest::qWait(200);
    EXPECT_EQ(requestsFor("/s"), after);
}

TEST_F(RefreshTest, HardwareIdComesFromTheStore) {
    serve("/s", {"A"});
    storedSubs({subscription("s", server.url("/s"), {"Old"})});
    // Written before start(), so the controller finds an id in the store, and the request has to
    // carry that one unchanged.
    stored("hwid", "0123456789abcdef");
    runTask(start().updates().refresh("s"));
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().header("x-hwid"), "0123456789abcdef");
}

// --- latency

TEST_F(RefreshTest, AtMostSixProbesRunOverAllRuns) {
    // The delay makes probes overlap. If they answered at once, the highest number running
    // together might not reach the limit.
    defaultPing.delay = 20ms;
    storedSubs({subscription("a", "", numbered("a", 12)),
                subscription("b", "https://b.invalid/s", numbered("b", 8))});
    AppController& app = start();
    runTask(app.latency().pingAll());
    // The two runs hold 12 and 8 servers and share one gate: 6 is the limit for the 20 together,
    // not for each subscription.
    EXPECT_EQ(engine->maxProbesRunning, 6);
    // Slots go out in the order the probes started: a's servers, then b's.
    std::vector<std::string> order = numbered("a", 12);
    for (const std::string& name : numbered("b", 8)) {
        order.push_back(name);
    }
    EXPECT_EQ(engine->probed, order);
    // Eight servers with 50 each, the time the default plan answers when only its delay is
    // changed.
    EXPECT_EQ(pings("b"), Pings(8, 50));
    EXPECT_FALSE(app.latency().pinging());

    // The gate is whole again afterwards.
    engine->maxProbesRunning = 0;
    // The highest count was reset, so 6 is reached again only if the 20 earlier probes gave their
    // slots back. Eight servers are enough to fill the gate.
    runTask(app.latency().pingAll("b"));
    EXPECT_EQ(engine->maxProbesRunning, 6);
}

TEST_F(RefreshTest, TheSeventhProbeWaitsForAFreeSlot) {
    for (const std::string& name : numbered("h", 6)) {
        pingPlans[name].hang = true;  // never answers: -1 once the limit passes
    }
    // Ten times the 30 ms wait below, so the six hanging probes still hold their slots when the
    // first checks are made.
    probeLimit = 300ms;
    std::vector<std::string> servers = numbered("h", 6);
    servers.push_back("last");
    storedSubs({subscription("s", "", servers)});
    AppController& app = start();
    detach(app.latency().pingAll(), "test: ");
    QTest::qWait(30);
    EXPECT_EQ(engine->probed.size(), 6u);
    // A probe that hangs and one that waits for a slot look alike from outside: neither stores
    // anything until it ends.
    EXPECT_EQ(pings("s"), Pings(7, std::nullopt));
    ASSERT_TRUE(waitFor([&] { return !app.latency().pinging(); }));
    // The limit ends the six hanging probes with -1 and frees their slots; "last" then gets one
    // and its normal answer of 50.
    EXPECT_EQ(pings("s"), (Pings{-1, -1, -1, -1, -1, -1, 50}));
}

TEST_F(RefreshTest, ProbeOutcomesAreStoredAndSurviveARestart) {
    pingPlans["fast"] = PingPlan{42};
    // The two numbers are independent: 180 is the time the engine reports, 40 ms is how long the
    // test waits for it. It has to stay below the 100 ms limit.
    pingPlans["slow"] = PingPlan{180, 40ms};
    pingPlans["broken"].fail = true;
    pingPlans["silent"].hang = true;
    pingPlans["unreachable"] = PingPlan{-1};
    probeLimit = 100ms;
    storedSubs({subscription("s", "", {"fast", "slow", "broken", "silent", "unreachable"})});
    AppController& app = start();
    QSignalSpy changed(&app, &AppController::changed);
    std::vector<std::pair<std::string, int>> results;
    QObject::connect(&app.latency(), &LatencyScheduler::resultArrived,
                     [&](const std::string& id, int index) { results.emplace_back(id, index); });
    runTask(app.latency().pingAll("s"));
    // The failing probe gives -2. The silent one is ended by the limit and the unreachable one is
    // reported by the engine, and both give -1.
    const Pings expected{42, 180, -2, -1, -1};
    EXPECT_EQ(pings("s"), expected);
    // Each result names its row alone; the run's start and end are changes of the whole list.
    ASSERT_EQ(results.size(), 5U);
    // Results come in the order the probes finish, not in list order, so the rows are compared as
    // a set. Five results and five different rows mean one signal per row.
    std::set<int> rows;
    for (const auto& [id, index] : results) {
        EXPECT_EQ(id, "s");
        rows.insert(index);
    }
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(changed.count(), 2);

    // A second controller over the same store. pings() reads through the controller member, so it
    // shows what was loaded and not what was measured in memory.
    start();
    EXPECT_EQ(pings("s"), expected);
}

TEST_F(RefreshTest, WhichSubscriptionsAreMeasured) {
    storedSubs({subscription("a", "", {"a0"}), subscription("b", "https://b.invalid/s", {"b0"}),
                subscription("empty", "https://e.invalid/s", {})});
    stored("collapsed", "b,empty");
    AppController& app = start();
    // Without an id the run leaves out collapsed subscriptions, and a is the one still open.
    runTask(app.latency().pingAll());
    EXPECT_EQ(engine->probed, std::vector<std::string>{"a0"});

    app.toggleCollapsed("a");
    engine->probed.clear();
    runTask(app.latency().pingAll());  // every one collapsed: all of them
    EXPECT_EQ(engine->probed, (std::vector<std::string>{"a0", "b0"}));

    // A subscription without servers never counts as being measured.
    QSignalSpy changed(&app, &AppController::changed);
    // A run with servers signals two changes, at its start and its end. With nothing to probe
    // there is neither, even when the subscription is named directly.
    runTask(app.latency().pingAll("empty"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RefreshTest, CancellingAllRunsMidway) {
    pingPlans["first"] = PingPlan{10};
    defaultPing.hang = true;
    probeLimit = 5s;  // only the cancellation ends the silent probes
    std::vector<std::string> servers{"first"};
    for (const std::string& name : numbered("h", 7)) {
        servers.push_back(name);
    }
    storedSubs({subscription("s", "", servers)});
    AppController& app = start();
    detach(app.latency().pingAll(), "test: ");
    // Six slots go to first and h0 to h4. The answer of first frees its slot for h5, which makes
    // seven probes, while h6 still waits.
    ASSERT_TRUE(waitFor([&] { return engine->probed.size() == 7; }));
    EXPECT_TRUE(app.latency().pinging());

    app.latency().cancelPing();
    EXPECT_FALSE(app.latency().pinging());
    EXPECT_EQ(engine->cancelledPings, 1);
    // The released probes answer -1, which is no longer wanted; the waiting one never probes.
    // The run still ends and stores what it measured.
    ASSERT_TRUE(
        waitFor([&] { return storedSubs().at(0).servers.at(0).ping == Ping::measured(10); }));
    EXPECT_EQ(engine->probed.size(), 7u);
    // Only first has a value. The six cancelled probes must not leave -1 behind, since they were
    // stopped and not measured.
    Pings expected(8, std::nullopt);
    expected[0] = 10;
    EXPECT_EQ(pings("s"), expected);

    // Every slot came back.
    engine->defaultPing = PingPlan{5, 10ms};
    // The running count is cleared with the maximum, so that the maximum is counted from the next
    // run alone.
    engine->maxProbesRunning = engine->probesRunning = 0;
    runTask(app.latency().pingAll());
    EXPECT_EQ(engine->maxProbesRunning, 6);
    // Index 7 is h6, which got no probe in the cancelled run; now it is measured like the rest.
    EXPECT_EQ(pings("s")[7], 5);
}

TEST_F(RefreshTest, CancellingOneRunLeavesTheOthers) {
    defaultPing.hang = true;
    probeLimit = 150ms;
    storedSubs({subscription("a", "", {"a0", "a1"}),
                subscription("b", "https://b.invalid/s", {"b0", "b1"})});
    AppController& app = start();
    detach(app.latency().pingAll(), "test: ");
    // Four probes fit into the six slots, so both runs are fully under way before a is cancelled.
    ASSERT_EQ(engine->probed.size(), 4u);
    app.latency().cancelPing("a");
    EXPECT_EQ(app.latency().pingingIds(), std::set<std::string>{"b"});
    EXPECT_EQ(engine->cancelledPings, 0);  // b is still being measured
    ASSERT_TRUE(waitFor([&] { return !app.latency().pinging(); }));
    // The probes of a still end when the limit passes, but their run is no longer wanted and the
    // -1 is dropped; b, measured in the same way, keeps it.
    EXPECT_EQ(pings("a"), Pings(2, std::nullopt));
    EXPECT_EQ(pings("b"), (Pings{-1, -1}));
}

TEST_F(RefreshTest, ANewRunSupersedesTheOld) {
    defaultPing = PingPlan{7, 30ms};
    storedSubs({subscription("s", "", {"x", "y"})});
    AppController& app = start();
    detach(app.latency().pingAll("s"), "test: ");
    ASSERT_EQ(engine->probed.size(), 2u);
    // Set on the engine because it is already running. 300 ms against 30 ms makes the old run
    // answer well before the new one.
    engine->defaultPing = PingPlan{99, 300ms};
    detach(app.latency().pingAll("s"), "test: ");
    ASSERT_EQ(engine->probed.size(), 4u);
    // The old run's answers arrive first and are dropped; its end leaves the new run marked.
    ASSERT_TRUE(waitFor([&] { return engine->probesRunning == 2; }));
    EXPECT_TRUE(app.latency().pinging());
    // Had the old answers been accepted, both would read 7 here.
    EXPECT_EQ(pings("s"), Pings(2, std::nullopt));
    ASSERT_TRUE(waitFor([&] { return !app.latency().pinging(); }));
    EXPECT_EQ(pings("s"), (Pings{99, 99}));
}

TEST_F(RefreshTest, RefreshingAMeasuredSubscriptionMeasuresItAgain) {
    serve("/s", {"new0", "new1"});
    // The answers have to be outstanding when the refresh replaces the servers; 80 ms leaves time
    // for that.
    defaultPing = PingPlan{30, 80ms};
    storedSubs({subscription("s", server.url("/s"), {"old0", "old1", "old2"})});
    AppController& app = start();
    detach(app.latency().pingAll("s"), "test: ");
    ASSERT_EQ(engine->probed.size(), 3u);

    runTask(app.updates().refresh("s"));
    EXPECT_EQ(engine->cancelledPings, 1);
    ASSERT_TRUE(waitFor([&] { return engine->probed.size() == 5 && !app.latency().pinging(); }));
    // Three probes of the old servers and two of the new: the refresh starts the second run by
    // itself, as the test asks for measurement just once.
    EXPECT_EQ(engine->probed, (std::vector<std::string>{"old0", "old1", "old2", "new0", "new1"}));
    EXPECT_EQ(pings("s"), (Pings{30, 30}));
    EXPECT_EQ(storedSubs().at(0).servers.at(1).ping, Ping::measured(30));
}

TEST_F(RefreshTest, ControllerMayGoWhileProbesWait) {
    defaultPing.hang = true;
    probeLimit = 100ms;
    storedSubs({subscription("s", "", numbered("s", 9))});
    AppController& app = start();
    detach(app.latency().pingAll(), "test: ");
    ASSERT_EQ(engine->probed.size(), 6u);
    // Three probes wait for a slot and six for the engine; none may touch the controller
    // afterwards.
    controller.reset();
    // The pointer must not be used past the reset, so it is cleared with it.
    engine = nullptr;
    // Longer than the 100 ms limit, so the limits of the abandoned probes run out while the test
    // is still there to notice.
    QTest::qWait(200);
}

TEST_F(RefreshTest, WithoutAnEngineNothingIsMeasured) {
    storedSubs({subscription("s", "", {"A"})});
    // No engineFactory is set, which is what leaves the controller without an engine. This one is
    // local, so the helpers above, which read the controller member, do not see it.
    AppController::Options options;
    options.dataFolder = folder;
    options.backgroundRefresh = false;
    AppController app(options);
    runTask(app.init());
    runTask(app.latency().pingAll());
    EXPECT_FALSE(app.hasEngine());
    EXPECT_EQ(app.list().all()[0].servers[0].ping, Ping());
}

// --- view state

TEST_F(RefreshTest, CollapsedSetKeepsItsOrderInTheStore) {
    storedSubs({subscription("a", "", {}), subscription("b", "https://b.invalid/s", {})});
    // Empty items are dropped, while z is kept although no subscription has that id. The text
    // therefore loads as z, b, and a newly collapsed id is added at the end.
    stored("collapsed", "z,,b,");
    AppController& app = start();
    EXPECT_TRUE(app.view().isCollapsed("b"));
    app.toggleCollapsed("a");
    EXPECT_EQ(storedValue("collapsed"), "z,b,a");
    app.toggleCollapsed("b");
    EXPECT_FALSE(app.view().isCollapsed("b"));
    EXPECT_EQ(storedValue("collapsed"), "z,a");
    app.toggleCollapsed("z");
    app.toggleCollapsed("a");
    EXPECT_EQ(storedValue("collapsed"), "");
}

TEST_F(RefreshTest, CatalogIsHiddenByAnySellerThatAsks) {
    Subscription quiet = subscription("q", "https://q.invalid/s", {});
    quiet.provider = ProviderConfig();
    storedSubs({subscription("a", "", {}), quiet});
    EXPECT_TRUE(start().list().showCatalog());
    // One of the two subscriptions asking is enough. quiet is a local copy, so the change counts
    // only after it is stored again and a new start() loads it.
    quiet.provider->hideCatalog = true;
    storedSubs({subscription("a", "", {}), quiet});
    EXPECT_FALSE(start().list().showCatalog());
}

}  // namespace
}  // namespace zelvan
