// Sellers' panels as a local stand-in on loopback answers them: the headers they send, their
// sing-box and Clash bodies, the empty answer of a full device limit, and the links of other
// programs that sellers' pages hand out. Driven through the controller, as the window drives it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "services/controller/app_controller.h"
#include "support/controller_harness.h"
#include "text/base64.h"
#include "text/uri.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;
using testing::HeaderPairs;
using testing::HttpResponse;
using testing::runTask;

// Adds and refreshes subscriptions through the controller and checks the outcome's message, the
// list in memory, the store and the number of requests. A test puts answers into `routes` and,
// where needed, subscriptions into the store, then calls start() and runs each operation to its
// end. An answer may be replaced between two operations, as the change from a refusal to a good
// list does. The helpers build the answers from one common set of profile headers, and `fixture`
// reads whole bodies from the test data folder in binary mode, so that their bytes arrive
// unchanged.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(ZELVAN_TEST_DATA_DIR) + "/subscription_formats/" + name,
                       std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

class PanelEndToEnd : public ControllerHarness {
protected:
    void SetUp() override {
        ControllerHarness::SetUp();
        // Set after the base SetUp, so that nothing there can overwrite it, and before the tests
        // call start().
        withPlatform = false;
    }

    // What a panel sends with every answer (the way Remnawave writes them).
    HeaderPairs profileHeaders() const {
        // The title must stay first, as one test removes it by position. The traffic line means 1
        // GiB used (1073741824 bytes) of 10 GiB.
        return {
            {"profile-title", "base64:" + base64::encode("Seller VPN")},
            {"subscription-userinfo",
             "upload=0; download=1073741824; total=10737418240; "
             "expire=1900000000"},
            {"profile-update-interval", "12"},
            {"profile-web-page-url", server.url("/account/abc")},
            {"content-disposition", "attachment; filename=user_42"},
            {"subscription-refill-date", "1799000000"},
            {"support-url", "https://t.me/seller_support"},
        };
    }

    // The device-limit answer: 200, no body, the flags and the seller's words in Base64.
    HttpResponse deviceLimitAnswer() const {
        // The usual title and traffic headers are kept, so the refusal has to be recognised by its
        // own flags and not by something being absent.
        HeaderPairs headers = profileHeaders();
        headers.emplace_back("x-hwid-active", "true");
        headers.emplace_back("x-hwid-max-devices-reached", "true");
        headers.emplace_back("x-hwid-limit", "true");
        headers.emplace_back("announce", "base64:" + base64::encode(kSellerWords));
        // By its status this is a successful download; only the headers tell it from a
        // subscription with an empty list.
        return HttpResponse::ok("", std::move(headers));
    }

    // The whole link list is encoded as one Base64 text, and a download of it gives two servers, A
    // and B.
    HttpResponse linksAnswer(HeaderPairs headers) const {
        return HttpResponse::ok(base64::encode(body({"A", "B"})), std::move(headers));
    }

    // Cyrillic text, so the tests also show that decoding the Base64 header keeps UTF-8 intact.
    static constexpr const char* kSellerWords = "Лимит устройств: 3. Удалите лишнее в @seller_bot";
};

TEST_F(PanelEndToEnd, FullDeviceLimitEndsTheAdditionAtOnceInEitherLanguage) {
    struct Case {
        const char* lang;
        std::string text;
    };
    // The first line is the program's own and follows the language; the seller's words after the
    // line break stay as sent, so the English case ends in Russian too.
    const Case cases[] = {
        {"en", std::string("This device is over the seller's device limit\n") + kSellerWords},
        {"ru", std::string("Это устройство сверх лимита устройств продавца\n") + kSellerWords},
    };
    routes["/sub/abc"] = deviceLimitAnswer();
    start();
    for (const Case& c : cases) {
        // The language changes while the controller is running, so the message has to be worded at
        // the time of the addition.
        Lang::setCurrent(c.lang);
        // The request count runs on across the cases: in the second round it goes from 1 to 2, and
        // the difference is again 1.
        const int before = requestsFor("/sub/abc");
        const Outcome outcome = runTask(controller->updates().addFromText(server.url("/sub/abc")));
        EXPECT_FALSE(outcome.ok) << c.lang;
        EXPECT_EQ(outcome.text, c.text);
        // One request: asking again with the other User-Agent would count the device again.
        EXPECT_EQ(requestsFor("/sub/abc") - before, 1) << c.lang;
        EXPECT_TRUE(controller->list().all().empty());
    }
    // Not even an empty list was written: the key does not exist.
    EXPECT_EQ(storedValue("subscriptions"), std::nullopt);
}

TEST_F(PanelEndToEnd, RefusedRefreshChangesNothingAndTheRowTellsUntilADownloadSucceeds) {
    Subscription sub = subscription("s1", server.url("/sub/abc"), {"Old1", "Old2"});
    // The refused answer brings an announcement of its own, so this old one would show it if the
    // headers were applied.
    sub.announce = "old news";
    storedSubs({sub});
    routes["/sub/abc"] = deviceLimitAnswer();
    start();
    // Taken after start(), so anything that starting writes is already part of the baseline.
    const std::optional<std::string> storedBefore = storedValue("subscriptions");

    const Outcome refused = runTask(controller->updates().refresh("s1"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text,
              std::string("This device is over the seller's device limit\n") + kSellerWords);
    EXPECT_EQ(requestsFor("/sub/abc"), 1);
    EXPECT_EQ(storedValue("subscriptions"), storedBefore);
    ASSERT_EQ(controller->list().all().size(), 1u);
    // The comparison is with the object built before the start, so every compared field has to
    // survive the refusal.
    EXPECT_EQ(controller->list().all()[0], sub);  // servers, announcement, everything
    // A null pointer means that no refusal is recorded for the ID. The test stops here in that
    // case, as the next line reads through the pointer.
    ASSERT_NE(controller->list().refusal("s1"), nullptr);
    EXPECT_EQ(*controller->list().refusal("s1"), refused.text);

    // A later refresh refused again keeps telling; a successful one ends it.
    routes["/sub/abc"] = linksAnswer(profileHeaders());
    // The same address now gives a list of links, and this success is what takes the refusal away.
    const Outcome updated = runTask(controller->updates().refresh("s1"));
    EXPECT_TRUE(updated.ok) << updated.text;
    EXPECT_EQ(controller->list().refusal("s1"), nullptr);
    EXPECT_EQ(controller->list().all()[0].servers.size(), 2u);
}

TEST_F(PanelEndToEnd, ProfileHeadersReachTheStoredSubscription) {
    routes["/sub/abc"] = linksAnswer(profileHeaders());
    HeaderPairs untitled = profileHeaders();
    // Works by position and relies on profileHeaders() listing the title first; with another order
    // a different header would go and the title would still win.
    untitled.erase(untitled.begin());  // no profile-title: the file name names it
    untitled.emplace_back("announce", "base64:" + base64::encode("Скидка 20%"));
    untitled.emplace_back("announce-url", "https://t.me/seller_news");
    routes["/sub/untitled"] = linksAnswer(untitled);
    // A panel's odd values are ignored, never a failed addition.
    routes["/sub/odd"] = linksAnswer({{"profile-update-interval", "soon"},
                                      {"profile-web-page-url", "javascript:alert(1)"},
                                      {"subscription-refill-date", "-1"},
                                      {"announce-url", "file:///etc/passwd"},
                                      {"content-disposition", "attachment; filename=\"\""}});
    start();

    // The order of the paths is the order in the store, which the indexes 0, 1 and 2 below rely
    // on.
    for (const char* path : {"/sub/abc", "/sub/untitled", "/sub/odd"}) {
        const Outcome outcome = runTask(controller->updates().addFromText(server.url(path)));
        EXPECT_TRUE(outcome.ok) << path << ": " << outcome.text;
    }
    const std::vector<Subscription> stored = storedSubs();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, "Seller VPN");
    EXPECT_EQ(stored[0].updateHours, 12);
    EXPECT_EQ(stored[0].webPageUrl, server.url("/account/abc"));
    // The panel's account page also serves as the renewal link here; the support address is not
    // taken for it.
    EXPECT_EQ(stored[0].renewLink(), server.url("/account/abc"));
    // The header is in seconds since 1970.
    EXPECT_EQ(stored[0].refillAt, DateTime::fromEpochSeconds(1'799'000'000));

    EXPECT_EQ(stored[1].name, "user_42");
    EXPECT_EQ(stored[1].announce, "Скидка 20%");
    EXPECT_EQ(stored[1].announceUrl, "https://t.me/seller_news");

    // The quoted file name is empty and there is no title, so the host of the URL becomes the
    // name.
    EXPECT_EQ(stored[2].name, "127.0.0.1");
    // "soon" is not a number, and the result is no period at all instead of zero hours.
    EXPECT_EQ(stored[2].updateHours, std::nullopt);
    // A javascript: address is not kept as a web page, nor is a file: one as the announcement's
    // link below.
    EXPECT_EQ(stored[2].webPageUrl, std::nullopt);
    // A negative time is dropped and not turned into a date before 1970.
    EXPECT_EQ(stored[2].refillAt, std::nullopt);
    EXPECT_EQ(stored[2].announceUrl, std::nullopt);
    EXPECT_EQ(stored[2].servers.size(), 2u);
}

TEST_F(PanelEndToEnd, SingBoxAndClashBodiesAreReadAndWhatIsLeftOutIsCounted) {
    struct Case {
        const char* lang;
        const char* path;
        std::string expected;
    };
    routes["/sub/singbox"] =
        HttpResponse::ok(fixture("singbox.json"), {{"content-type", "application/json"}});
    routes["/sub/clash"] = HttpResponse::ok(
        fixture("clash.yaml"), {{"content-type", "text/yaml; charset=utf-8"},
                                {"content-disposition", "attachment; filename=\"user_7.yaml\""}});
    // Each row changes format and language together. Both bodies give 6 servers and 3 entries left
    // out, so only the wording of the message differs.
    const Case cases[] = {
        {"en", "/sub/singbox",
         "Subscription added: 6 servers, 3 of a type Zelvan does not support"},
        {"ru", "/sub/clash",
         "Подписка добавлена: 6 серв., ещё 3 — тип, который Zelvan не поддерживает"},
    };
    start();
    for (const Case& c : cases) {
        Lang::setCurrent(c.lang);
        const Outcome outcome = runTask(controller->updates().addFromText(server.url(c.path)));
        EXPECT_TRUE(outcome.ok) << c.path;
        EXPECT_EQ(outcome.text, c.expected);
    }
    ASSERT_EQ(controller->list().all().size(), 2u);
    // From filename="user_7.yaml" both the quotes and the extension are gone.
    EXPECT_EQ(controller->list().all()[1].name, "user_7");
    for (const Subscription& sub : controller->list().all()) {
        // The test stops on a wrong count, since servers[5] below would otherwise read past the
        // end.
        ASSERT_EQ(sub.servers.size(), 6u);
        EXPECT_EQ(sub.servers[0].name, "🇩🇪 VLESS Reality");
        EXPECT_EQ(sub.servers[5].name, "Hy2");
    }
}

TEST_F(PanelEndToEnd, OtherProgramsInstallLinksAddTheSubscription) {
    routes["/sub/abc"] = linksAnswer(profileHeaders());
    routes["/sub/sb"] = linksAnswer(profileHeaders());
    start();
    // In the Clash link the address is a query value with &name= after it, so it is
    // percent-encoded. The sing-box link further down carries it as it is, with the name after #;
    // both forms have to be understood.
    const std::string encoded = uri::encodeComponent(server.url("/sub/abc"));
    const Outcome clash =
        runTask(controller->updates().addFromText("clash://install-config?url=" + encoded + "&name=Seller"));
    EXPECT_TRUE(clash.ok) << clash.text;
    const Outcome singBox = runTask(controller->updates().addFromText(
        "sing-box://import-remote-profile?url=" + server.url("/sub/sb") + "#Seller"));
    EXPECT_TRUE(singBox.ok) << singBox.text;
    ASSERT_EQ(controller->list().all().size(), 2u);
    // What is stored is the inner address, decoded and without the wrapper or the name, so later
    // refreshes ask the panel directly.
    EXPECT_EQ(controller->list().all()[0].url, server.url("/sub/abc"));
    EXPECT_EQ(controller->list().all()[1].url, server.url("/sub/sb"));
}

TEST_F(PanelEndToEnd, BackgroundRefreshWaitsForTheSellersPeriod) {
    Subscription ownPeriod = subscription("own", server.url("/sub/own"), {"A"});
    // One hour is 90,000 ticks of the 40 ms timer below, so this period cannot run out during the
    // test.
    ownPeriod.updateHours = 1;
    Subscription plain = subscription("plain", server.url("/sub/plain"), {"A"});
    storedSubs({ownPeriod, plain});
    // Each download says the period again: "own" keeps its hour, "plain" has none.
    routes["/sub/own"] = linksAnswer({{"profile-update-interval", "1"}});
    routes["/sub/plain"] = linksAnswer({});
    // Both refresh settings have to be in place before start(), which begins the background work.
    backgroundRefresh = true;
    refreshInterval = 40ms;
    start();
    // Start-up refreshes both; every tick after that only the one without a period of its own.
    ASSERT_TRUE(waitFor([this] { return requestsFor("/sub/plain") >= 4; }));
    // By now "plain" has been asked at least four times, once at the start and three times by
    // ticks, so a tick that ignored the hour would have raised this count.
    EXPECT_EQ(requestsFor("/sub/own"), 1);
}

}  // namespace
}  // namespace zelvan
