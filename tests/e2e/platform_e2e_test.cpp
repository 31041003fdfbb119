// The controller with the real platform client against the platform test server over HTTPS:
// registration, seller metadata, locked links, domain moves and push messages end to end.
#include <gtest/gtest.h>

#include <QNetworkProxy>

#include "fixtures/platform_test_server.h"
#include "services/provider/platform_settings.h"
#include "support/controller_harness.h"
#include "support/test_ca.h"

namespace zelvan::testing {
namespace {

class PlatformEndToEnd : public ControllerHarness {
protected:
    void SetUp() override {
        ControllerHarness::SetUp();
        // A static local, so the certificate is added once per process; later tests check the
        // saved result again.
        static const int trusted = trustExtraCertificates(TestCa::shared().caFile().toStdString());
        ASSERT_EQ(trusted, 1);
        // The client gets this server's address and the key that its signed answers are checked
        // with. Without NoProxy a proxy set on the machine could catch the loopback requests.
        realPlatform =
            platformFactory(PlatformSettings::from(platform_.baseUrl(), platform_.verifyKeyB64()),
                            QNetworkProxy(QNetworkProxy::NoProxy));
        ASSERT_TRUE(realPlatform);
        platform_.serveSubscription("/s1", body({"Old"}));
        platform_.setSeller("127.0.0.1", seller("Shop"));
    }

    static QJsonObject seller(const char* name) {
        return QJsonObject{{"provider", "p1"},
                           {"name", name},
                           {"star", true},
                           {"renew_url", "https://shop.example/renew"},
                           {"support_url", "https://t.me/shop"}};
    }
    // The stored subscription added first.
    Subscription storedFirst() const {
        const std::vector<Subscription> subs = storedSubs();
        EXPECT_FALSE(subs.empty());
        // An empty list has already failed the expectation above; returning an empty subscription
        // avoids calling front() on an empty vector, which is undefined.
        return subs.empty() ? Subscription{} : subs.front();
    }

    PlatformTestServer platform_;
};

TEST_F(PlatformEndToEnd, AddingRegistersDownloadsWithTheHwidAndSyncsWithTheToken) {
    AppController& app = start();
    // This one call sets off the whole chain checked below: registration, download and sync.
    ASSERT_TRUE(runTask(app.updates().addFromText(platform_.url("/s1"))).ok);

    const std::optional<std::string> hwid = storedValue("hwid");
    ASSERT_TRUE(hwid);
    EXPECT_EQ(hwid->size(), 16U);
    const std::vector<HttpRequest> downloads = platform_.requestsTo("/s1");
    ASSERT_EQ(downloads.size(), 1U);
    // The same ID has to appear in three places: the store, this download header and the
    // registration.
    EXPECT_EQ(downloads[0].header("x-hwid"), *hwid);

    const std::vector<HttpRequest> registrations = platform_.requestsTo("/app/v1/devices/register");
    ASSERT_EQ(registrations.size(), 1U);
    // Registration is what yields the token, so there is none to send yet.
    EXPECT_FALSE(registrations[0].header("Authorization"));
    EXPECT_EQ(platform_.registeredHwid(), *hwid);
    const std::vector<HttpRequest> syncs = platform_.requestsTo("/app/v1/sync");
    ASSERT_EQ(syncs.size(), 1U);
    EXPECT_EQ(syncs[0].header("Authorization"), "Bearer " + platform_.lastToken());
    EXPECT_EQ(storedValue("device_token"), platform_.lastToken());

    const Subscription sub = storedFirst();
    ASSERT_TRUE(sub.provider);
    EXPECT_EQ(sub.provider->name, "Shop");
    EXPECT_TRUE(sub.provider->star);
    EXPECT_EQ(sub.provider->renewUrl, "https://shop.example/renew");

    // A revoked token: one new registration, the sync repeated once.
    platform_.revokeTokens();
    // The new name can reach the store only through a sync that was accepted after the tokens were
    // revoked, so it proves the repeated attempt.
    platform_.setSeller("127.0.0.1", seller("Shop 2"));
    runTask(app.updates().refresh(sub.id, true));
    // One registration from the addition and one after the revocation; a loop of new registrations
    // would give more.
    EXPECT_EQ(platform_.registrations(), 2);
    EXPECT_EQ(storedFirst().provider->name, "Shop 2");
    EXPECT_EQ(storedValue("device_token"), platform_.lastToken());
}

TEST_F(PlatformEndToEnd, UntrustedMetadataLeavesTheStoredSellerAndUnknownHostsDropIt) {
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addFromText(platform_.url("/s1"))).ok);
    const std::string id = storedFirst().id;
    // Set before the bad answers, so that accepting either of them would change the stored name.
    platform_.setSeller("127.0.0.1", seller("Impostor"));

    platform_.signWithStrangerKey = true;
    runTask(app.updates().refresh(id, true));
    EXPECT_EQ(storedFirst().provider->name, "Shop");
    platform_.signWithStrangerKey = false;
    // The signature is right again and only the hwid in the payload is not this device's: an
    // answer signed for another device must not be taken either.
    platform_.payloadHwid = "0000000000000000";
    runTask(app.updates().refresh(id, true));
    EXPECT_EQ(storedFirst().provider->name, "Shop");
    platform_.payloadHwid.reset();

    platform_.removeSeller("127.0.0.1");
    runTask(app.updates().refresh(id, true));
    // A valid answer that knows no seller is different from one that fails its check: it removes
    // the stored seller, while the servers stay.
    EXPECT_FALSE(storedFirst().provider);
    EXPECT_EQ(storedFirst().servers.size(), 1U);
}

TEST_F(PlatformEndToEnd, ALockedLinkAddsASubscriptionWithHiddenDetails) {
    platform_.addLink("CODE1", platform_.url("/s1"));
    // The second code leads to a path of its own, as an address already stored would not make a
    // second entry.
    platform_.serveSubscription("/s2", body({"Two"}));
    platform_.addLink("CODE2", platform_.url("/s2"));
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addFromText("zelvan://lock/CODE1")).ok);
    ASSERT_TRUE(runTask(app.updates().addFromText("app://lock/CODE2")).ok);
    const std::vector<Subscription> subs = storedSubs();
    ASSERT_EQ(subs.size(), 2U);
    for (const Subscription& sub : subs) {
        EXPECT_TRUE(sub.lockedLink) << sub.url;
    }
    EXPECT_EQ(subs[0].url, platform_.url("/s1"));
    // The real address is kept for downloads, but the server's JSON is not handed out for a locked
    // subscription.
    EXPECT_FALSE(app.selectedServerJson());

    // An unknown code says what the platform said, and adds nothing.
    EXPECT_EQ(runTask(app.updates().addFromText("zelvan://lock/NOPE")),
              Outcome::failed("Link not found or already used"));
    EXPECT_EQ(storedSubs().size(), 2U);
}

TEST_F(PlatformEndToEnd, ARefreshMovesTheSubscriptionToTheSellersFirstDomain) {
    QJsonObject moving = seller("Shop");
    // The first name in the list is where subscriptions should live; the address in use is only
    // second, so a refresh has to move it.
    moving["domains"] = QJsonArray{"localhost", "127.0.0.1"};
    platform_.setSeller("127.0.0.1", moving);
    // After the move the subscription's host is localhost, so the seller has to be found under
    // that name too.
    platform_.setSeller("localhost", moving);
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addFromText(platform_.url("/s1"))).ok);
    runTask(app.updates().refresh(storedFirst().id, true));
    EXPECT_EQ(storedFirst().url, platform_.url("/s1", "localhost"));
    // The last download itself went to the new host, not just the stored address. The port is what
    // follows the last colon of the base URL; the first colon belongs to the scheme.
    EXPECT_EQ(platform_.requestsTo("/s1").back().header("Host"),
              "localhost:" + platform_.url("").substr(platform_.url("").rfind(':') + 1));

    // Already on the first domain: it stays.
    runTask(app.updates().refresh(storedFirst().id, true));
    EXPECT_EQ(storedFirst().url, platform_.url("/s1", "localhost"));
}

TEST_F(PlatformEndToEnd, APushListShowsMessagesStoresTheIdThenRunsTheCommand) {
    AppController& app = start();
    ASSERT_TRUE(runTask(app.updates().addFromText(platform_.url("/s1"))).ok);
    runTask(app.tunnel().connectTunnel());
    ASSERT_EQ(engine->connected, std::vector<std::string>{"Old"});
    // Messages up to 4 count as seen, so 5 and 6 below are new.
    stored("last_push_id", "4");

    platform_.post(
        QJsonObject{{"id", 5}, {"provider", "p1"}, {"title", "Hello"}, {"body", "News"}});
    // It has a command and no title or body, so it must not appear as a notification: one is shown
    // for the two messages.
    platform_.post(QJsonObject{{"id", 6}, {"provider", "p1"}, {"command", "refresh"}});
    // The refresh's download sees the id already stored.
    std::optional<std::string> idWhenRefreshed;
    // Called for the requests that arrive; returning nothing leaves the answer to the server. Only
    // the first download is recorded.
    platform_.scripted = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.target == "/s1" && !idWhenRefreshed) {
            idWhenRefreshed = storedValue("last_push_id");
        }
        return std::nullopt;
    };
    // The same server in use: no reconnect.
    runTask(app.pollPush());
    ASSERT_NE(notifier, nullptr);
    ASSERT_EQ(notifier->shown.size(), 1U);
    EXPECT_EQ(notifier->shown[0].title, "Hello");
    EXPECT_EQ(storedValue("last_push_id"), "6");
    // The highest ID of the list is stored before its command runs, so a refresh that is cut short
    // is not started again by the same message.
    EXPECT_EQ(idWhenRefreshed, "6");
    EXPECT_EQ(engine->connected, std::vector<std::string>{"Old"});
    EXPECT_EQ(engine->disconnects, 0);

    // The seller moved the server in use: the tunnel follows it.
    platform_.serveSubscription(
        "/s1", "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@moved.example:443#Old\n");
    // The link now served has the same name but another host, so the engine's record gets a second
    // "Old": the same name twice means a reconnect.
    platform_.post(QJsonObject{{"id", 7}, {"provider", "p1"}, {"command", "refresh"}});
    runTask(app.pollPush());
    EXPECT_EQ(storedValue("last_push_id"), "7");
    EXPECT_EQ(engine->connected, (std::vector<std::string>{"Old", "Old"}));
    EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(app.tunnel().state()));
    EXPECT_EQ(notifier->shown.size(), 1U);
}

TEST_F(PlatformEndToEnd, PushMessagesArriveThroughTheLongPollOrPlainPolls) {
    struct Case {
        PlatformTestServer::LongPoll mode;
        const char* what;
    };
    // The server either holds the poll open or refuses it with one of two statuses; after both
    // refusals the client has to fall back to plain polls.
    const Case cases[] = {
        {PlatformTestServer::LongPoll::Offered, "held long poll"},
        {PlatformTestServer::LongPoll::NotFound, "404: plain polls"},
        {PlatformTestServer::LongPoll::NotAllowed, "405: plain polls"},
    };
    // IDs go on rising over the cases (1, 2, 3), so a message is newer than any ID stored by an
    // earlier case.
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform_.longPoll = c.mode;
        // Longer than the 1500 ms allowed for the refresh below, so a refresh that queued behind
        // the held poll would fail the test.
        platform_.hold = 2s;
        pushPolling = true;
        pushPollInterval = 200ms;
        AppController& app = start();
        ASSERT_TRUE(runTask(app.updates().addFromText(platform_.url("/s1"))).ok);
        // A held long poll keeps nothing else waiting: a refresh runs meanwhile.
        const auto before = std::chrono::steady_clock::now();
        runTask(app.updates().refresh(storedFirst().id, true));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);

        platform_.post(QJsonObject{{"id", ++id}, {"title", c.what}, {"body", "b"}});
        // The notifier may not exist yet, hence the null check before its list is read.
        ASSERT_TRUE(waitFor([&] { return notifier != nullptr && !notifier->shown.empty(); }, 5s));
        EXPECT_EQ(notifier->shown.back().title, c.what);
        EXPECT_EQ(storedValue("last_push_id"), std::to_string(id));
        const bool plain = c.mode != PlatformTestServer::LongPoll::Offered;
        // Plain polling has asked this address repeatedly by now, at the start and at each
        // interval, while a working long poll asks it once at most.
        EXPECT_EQ(platform_.requestsTo("/app/v1/push").size() > 1, plain);
        // Ends this controller before the next case changes the mode and starts another.
        finish();
    }
}

}  // namespace
}  // namespace zelvan::testing
