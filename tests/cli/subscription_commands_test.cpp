// zelvan-cli's add, remove, refresh, ping, json and list, run as real processes against a
// local subscription server.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>

#include "models/subscription.h"
#include "services/store/storage.h"
#include "support/cli_process.h"
#include "support/local_http_server.h"

namespace zelvan {
namespace {

using testing::CliRun;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;

// Runs the command-line tool as separate processes over one temporary folder and checks exit
// status, both output streams and what the store holds afterwards. The fixture's server answers
// from `body`, which a test changes between runs, while state passes from one command to the next
// through the folder. Status 0 goes with a message on the output stream, 1 with an operation that
// failed, 2 with arguments that name nothing usable. Links made here use the given name both in
// the host and after the #, so one word identifies a server in the expected output.
std::string link(const std::string& name) {
    return "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@" + name + ".example:443?type=ws&" +
           "security=tls#" + name;
}

class SubscriptionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages are compared word for word in English, so the language is stored before the
        // first run.
        store().writeNow("settings", R"({"language":"en"})");
        // `body` is read at request time, so assigning to it changes the next answer; while it is
        // empty even /sub gives 404.
        server.setHandler([this](const HttpRequest& request) {
            if (request.target != "/sub" || body.empty()) {
                HttpResponse missing;
                missing.status = 404;
                return missing;
            }
            // This header is the source of the name "Seller" that is expected in the store and in
            // the removal message.
            return HttpResponse::ok(body, {{"profile-title", "Seller"}});
        });
    }

    CliRun cli(const QStringList& args, const std::string& input = "") {
        return testing::runCli(temp.path(), args, input);
    }
    // A new object on each call, over the same folder that the tool is given.
    SecureStore store() { return SecureStore(temp.path().toStdString()); }
    std::vector<Subscription> storedSubs() {
        return Subscription::decodeList(store().readNow("subscriptions"));
    }

    QTemporaryDir temp;
    LocalHttpServer server;
    std::string body;
};

TEST_F(SubscriptionCommandsTest, AddRefreshAndRemoveASubscription) {
    body = link("Alpha") + "\n" + link("Beta") + "\n";
    const QString url = QString::fromStdString(server.url("/sub"));
    CliRun added = cli({"add", url});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Subscription added: 2 servers\n");
    ASSERT_EQ(storedSubs().size(), 1u);
    EXPECT_EQ(storedSubs()[0].name, "Seller");

    // A third link in front of the first two: the count of 3 shows that the refresh downloaded the
    // new body.
    body = link("Gamma") + "\n" + body;
    CliRun refreshed = cli({"refresh", "1"});
    EXPECT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(refreshed.out, "Subscription updated: 3 servers\n");
    // Adding the same URL again refreshes it.
    EXPECT_EQ(cli({"add", url}).out, "Subscription updated: 3 servers\n");
    // The URL identifies the subscription, so the second add made no second entry.
    EXPECT_EQ(storedSubs().size(), 1u);

    body.clear();  // the server now answers 404
    CliRun failed = cli({"refresh"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "zelvan-cli: Could not update the subscription: Exception: "
              "Subscription returned error 404\n");
    // The failed download must not cost the user the three servers from the last good one.
    EXPECT_EQ(storedSubs().at(0).servers.size(), 3u);

    // An unknown target is status 2, not the 1 of a failed download, and leaves the list alone:
    // the next line still reads the entry's ID.
    EXPECT_EQ(cli({"remove", "nosuch"}).status, 2);
    CliRun removed = cli({"remove", QString::fromStdString(storedSubs()[0].id)});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, "Removed Seller\n");
    EXPECT_TRUE(storedSubs().empty());
}

TEST_F(SubscriptionCommandsTest, AddReportsTheControllersMessage) {
    struct Case {
        std::string text;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {link("Alpha"), 0, "Server added: Alpha\n", ""},
        {"zelvan://add/" + link("Alpha"), 0, "This key is already in \"My keys\"\n", ""},
        {"hello", 1, "", "zelvan-cli: This is not a VPN link\n"},
        {"zelvan://add/%ZZ", 1, "", "zelvan-cli: This is not a VPN link\n"},
        {"{}", 1, "",
         "zelvan-cli: Could not read the JSON: an Xray config with \"outbounds\" is needed\n"},
        {"  ", 1, "", "zelvan-cli: nothing to add\n"},
        {server.url("/nothing"), 1, "",
         "zelvan-cli: Could not load the subscription: Exception: Subscription returned error "
         "404\n"},
        {"zelvan://lock/Code", 1, "", "zelvan-cli: The seller platform is not available\n"},
    };
    for (const Case& c : cases) {
        CliRun run = cli({"add", QString::fromStdString(c.text)});
        EXPECT_EQ(run.status, c.status) << c.text;
        EXPECT_EQ(run.out, c.out) << c.text;
        EXPECT_EQ(run.err, c.err) << c.text;
    }
    // A missing argument is status 2, while the blank text in the table is an argument with
    // nothing in it and gives 1.
    EXPECT_EQ(cli({"add"}).status, 2);
}

// A server that never stops sending: the add stops at the size limit with a message, the
// tool stays small, and the store is as it was (the refresh of a stored one too).
TEST_F(SubscriptionCommandsTest, AnEndlessAnswerIsRefusedAtItsLimit) {
    // A good subscription is stored first, so that the refused refresh has something it could
    // damage.
    body = link("Alpha") + "\n";
    ASSERT_EQ(cli({"add", QString::fromStdString(server.url("/sub"))}).status, 0);
    const std::optional<std::string> before = store().readNow("subscriptions");
    // The new handler ignores the target, so the stored /sub address floods as well as /flood.
    server.setHandler([](const HttpRequest&) {
        HttpResponse endless;
        endless.endless = true;
        endless.body = link("Flood") + "\n";
        return endless;
    });
    const std::string refused = "The subscription is larger than 32 MB and was not loaded";
    // An address not stored yet, so this takes the path of a new addition; the plain refresh below
    // covers the stored one.
    CliRun added = cli({"add", QString::fromStdString(server.url("/flood"))});
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(added.err.find(refused), std::string::npos) << added.err;
    CliRun refreshed = cli({"refresh"});
    EXPECT_NE(refreshed.err.find(refused), std::string::npos) << refreshed.err;
    // The raw stored text is compared, so a half-loaded entry or any altered field would show.
    EXPECT_EQ(store().readNow("subscriptions"), before);

    // The largest of this test's tools, this one included.
    rusage children{};
    // For children, ru_maxrss is the peak of the largest one already waited for, not a sum. Linux
    // gives it in KiB, so the bound of 300 * 1024 is 300 MiB.
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 300 * 1024) << "KiB";
}

TEST_F(SubscriptionCommandsTest, JsonOfTheSelectedServer) {
    // Nothing is stored yet, so there is no selected server to print.
    EXPECT_EQ(cli({"json"}).status, 1);
    const std::string config = R"({"outbounds":[{"protocol":"freedom"}]})";
    // With "-" the text to add comes from the input instead of the argument. The config has no
    // name, so it is given "Server 1", which the JSON below carries as its remarks.
    CliRun added = cli({"add", "-"}, config);
    EXPECT_EQ(added.out, "Server added: Server 1\n");
    CliRun shown = cli({"json"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out,
              "{\n  \"outbounds\": [\n    {\n      \"protocol\": \"freedom\"\n    }\n  ],\n"
              "  \"remarks\": \"Server 1\"\n}\n");
}

TEST_F(SubscriptionCommandsTest, ListShowsLabelsLatencyTrafficAndExpiry) {
    Subscription sub;
    sub.id = "s1";
    sub.url = "https://seller.invalid/sub";
    sub.name = "Seller";
    // 1 << 30 is 1 GB up and 512 << 20 is 0.5 GB down; the list adds them to "used 1.5 GB" of the
    // 10 << 30 total.
    sub.upload = 1LL << 30;
    sub.download = 512LL << 20;
    sub.total = 10LL << 30;
    sub.expiresAt = DateTime::fromFields({2030, 3, 5, 12, 0, 0, 0, 0}, false);
    // One server for each way a latency is shown: measured, no answer, error, and never measured,
    // which prints nothing after the label.
    sub.servers = {
        ServerItem("fast", link("fast"), std::nullopt, std::nullopt, Ping::measured(120)),
        ServerItem("dead", "trojan://p@dead.example:443", std::nullopt, std::nullopt,
                   Ping::noAnswer()),
        ServerItem("odd", "ss://bm9uZTpwYXNz@odd.example:8388", std::nullopt, std::nullopt,
                   Ping::probeError()),
        ServerItem("new", link("new"))};
    store().writeNow("subscriptions", Subscription::encodeList({sub}));
    // Subscription ID and zero-based server index: "s1|1" is the second server, so the star stands
    // before "dead".
    store().writeNow("selected", "s1|1");
    CliRun listed = cli({"list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "1. Seller  [s1]  https://seller.invalid/sub\n"
              "    used 1.5 GB of 10.0 GB, expires 05.03.2030\n"
              "    0  fast  VLESS / WS / TLS  120 ms\n"
              "  * 1  dead  TROJAN / TCP / TLS  no answer\n"
              "    2  odd  ShadowSocks / TCP  error\n"
              "    3  new  VLESS / WS / TLS\n");
}

TEST_F(SubscriptionCommandsTest, PingWithoutACoreRecordsNoAnswer) {
    // An empty core folder: every probe fails at once, without starting anything.
    QTemporaryDir noCore;
    qputenv("ZELVAN_CORE_DIR", noCore.path().toLocal8Bit());
    ASSERT_EQ(cli({"add", QString::fromStdString(link("Alpha"))}).status, 0);
    CliRun run = cli({"ping"});
    // No answer is a result of the ping, not a failure of the command, so the status stays 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "My keys\n    0  Alpha  no answer\n");
    // In the stored JSON, "no answer" is the number -1.
    EXPECT_NE(store().readNow("subscriptions")->find("\"ping\":-1"), std::string::npos);
    EXPECT_EQ(cli({"ping", "7"}).status, 2);
    EXPECT_EQ(cli({"refresh", "1"}).status, 1);  // keys added by hand have no URL
    qunsetenv("ZELVAN_CORE_DIR");
}

}  // namespace
}  // namespace zelvan
