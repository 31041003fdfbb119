// zelvan-cli with the provider platform, as real processes against the platform test server:
// locked links, seller metadata on refresh, push and the device identity. The platform and its
// certificate authority reach the tool through the environment, as they do for any tool run.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fixtures/platform_test_server.h"
#include "models/subscription.h"
#include "services/store/storage.h"
#include "support/cli_process.h"
#include "support/test_ca.h"

namespace zelvan {
namespace {

using testing::CliRun;
using testing::PlatformTestServer;

// Starts zelvan-cli against a platform server that the fixture runs, and checks both ends: what
// the tool printed and stored, and what the server was asked. The environment has to name the
// server before the first cli() call, since each run is a new process that reads it afresh.
// Between runs a test changes the server's sellers, links or messages, so the next command has
// something new to pick up. What one run leaves in the data folder, such as the device token, is
// the starting point of the next.
const char* const kLink = "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@a.example:443#Alpha\n";

class PlatformCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare whole error messages in English, so the language must not depend on
        // the machine.
        store().writeNow("settings", R"({"language":"en"})");
        qputenv("ZELVAN_PLATFORM_URLS", QByteArray::fromStdString(platform.baseUrl()));
        qputenv("ZELVAN_PLATFORM_KEY", QByteArray::fromStdString(platform.verifyKeyB64()));
        qputenv("ZELVAN_EXTRA_CA_FILE", testing::TestCa::shared().caFile().toLocal8Bit());
        platform.serveSubscription("/s1", kLink);
        platform.setSeller("127.0.0.1", QJsonObject{{"provider", "p1"}, {"name", "Shop"}});
    }
    void TearDown() override {
        qunsetenv("ZELVAN_PLATFORM_URLS");
        qunsetenv("ZELVAN_PLATFORM_KEY");
        qunsetenv("ZELVAN_EXTRA_CA_FILE");
    }

    CliRun cli(const QStringList& args) { return testing::runCli(temp.path(), args); }
    // A new store for each call, so a test reads what the tool's process has just written and not
    // something an earlier object may have kept.
    SecureStore store() { return SecureStore(temp.path().toStdString()); }
    std::vector<Subscription> storedSubs() {
        return Subscription::decodeList(store().readNow("subscriptions"));
    }

    QTemporaryDir temp;
    PlatformTestServer platform;
};

TEST_F(PlatformCommandsTest, DevicePrintsTheStoredIdentity) {
    const CliRun first = cli({"device"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::optional<std::string> hwid = store().readNow("hwid");
    ASSERT_TRUE(hwid);
    EXPECT_TRUE(store().readNow("device_sk"));
    EXPECT_EQ(first.out.substr(0, first.out.find('\n')), "hwid\t" + *hwid);
    const std::size_t keyAt = first.out.find("public_key\t");
    ASSERT_NE(keyAt, std::string::npos) << first.out;
    // Counted from the label to the end of the output: 11 characters of label and tab, 44 of key
    // and 1 line break make 56, so nothing may follow the key.
    EXPECT_EQ(first.out.size() - keyAt, std::string("public_key\t").size() + 44 + 1);
    // A second run must read the identity back; a newly made one would print other values.
    EXPECT_EQ(cli({"device"}).out, first.out);
}

TEST_F(PlatformCommandsTest, ALockedLinkAddsAndRefreshSyncsTheSeller) {
    platform.addLink("CODE", platform.url("/s1"));
    const CliRun added = cli({"add", "zelvan://lock/CODE"});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_EQ(storedSubs().size(), 1U);
    EXPECT_TRUE(storedSubs()[0].lockedLink);
    // ASSERT rather than EXPECT, because the next line dereferences the provider.
    ASSERT_TRUE(storedSubs()[0].provider);
    EXPECT_EQ(storedSubs()[0].provider->name, "Shop");
    EXPECT_EQ(store().readNow("device_token"), platform.lastToken());

    platform.setSeller("127.0.0.1", QJsonObject{{"provider", "p1"}, {"name", "Shop renamed"}});
    const CliRun refreshed = cli({"refresh"});
    EXPECT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(storedSubs()[0].provider->name, "Shop renamed");
    // Still one after two commands: refresh used the token that add had stored instead of
    // registering the device again.
    EXPECT_EQ(platform.registrations(), 1);

    const CliRun unknown = cli({"add", "zelvan://lock/NOPE"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "zelvan-cli: Link not found or already used\n");
}

TEST_F(PlatformCommandsTest, PushPrintsNewMessagesAndStoresTheLastId) {
    // Added first so that the folder holds a subscription of seller p1, which the refresh command
    // in message 6 is aimed at.
    ASSERT_EQ(cli({"add", QString::fromStdString(platform.url("/s1"))}).status, 0);
    // With 4 as the last id seen, message 3 is old and must not be printed, while 5 and 6 are new.
    store().writeNow("last_push_id", "4");
    platform.post(QJsonObject{{"id", 3}, {"title", "Old"}, {"body", "Seen"}});
    platform.post(QJsonObject{{"id", 5}, {"title", "Hello"}, {"body", "Line one\nline two"}});
    platform.post(QJsonObject{{"id", 6}, {"provider", "p1"}, {"command", "refresh"}});
    // Taken after the add, which downloads /s1 itself; the count below is relative to it.
    const std::size_t downloads = platform.requestsTo("/s1").size();

    const CliRun pushed = cli({"push"});
    EXPECT_EQ(pushed.status, 0) << pushed.err;
    // The line break in the body became a space, which keeps a message on one tab-separated row.
    // Message 6 is a command: it prints nothing but still moves the stored id to 6.
    EXPECT_EQ(pushed.out, "5\tHello\tLine one line two\n");
    EXPECT_EQ(store().readNow("last_push_id"), "6");
    // The refresh command downloaded the seller's subscription again.
    EXPECT_EQ(platform.requestsTo("/s1").size(), downloads + 1);

    const CliRun again = cli({"push"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
}

TEST_F(PlatformCommandsTest, WithoutAPlatformLockedLinksAndPushSaySo) {
    qputenv("ZELVAN_PLATFORM_URLS", "");
    for (const QStringList& args :
         {QStringList{"add", "zelvan://lock/CODE"}, QStringList{"push"}}) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, 1) << args.join(' ').toStdString();
        EXPECT_EQ(run.err, "zelvan-cli: The seller platform is not available\n");
    }
    // The fixture's server is still running and would have recorded a request, so both commands
    // gave up before contacting it.
    EXPECT_TRUE(platform.requests().empty());
}

}  // namespace
}  // namespace zelvan
