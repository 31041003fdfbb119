// zelvan-cli run as a real process over a temporary data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "models/app_settings.h"
#include "models/subscription.h"
#include "services/store/storage.h"
#include "support/cli_process.h"

namespace zelvan {
namespace {

using testing::CliRun;

// Checks the commands that work on stored state by running zelvan-cli over a temporary folder and
// comparing its output, its exit code and what the store holds afterwards. A test either prepares
// the folder through store() or lets earlier commands fill it, then runs cli() and reads the store
// again. Exit code 2 stands for a command line the tool rejects, and such a run must leave the
// stored values as they were.
class CliTest : public ::testing::Test {
protected:
    CliRun cli(const QStringList& args) { return testing::runCli(temp.path(), args); }
    SecureStore store() { return SecureStore(temp.path().toStdString()); }

    QTemporaryDir temp;
};

TEST_F(CliTest, PrintsAndChangesSettings) {
    CliRun shown = cli({"settings"});
    EXPECT_EQ(shown.status, 0);
    // The folder is still empty, so the defaults are shown. The expected text is built from
    // AppSettings itself and follows any change of a default.
    EXPECT_EQ(shown.out, json::pretty(AppSettings().toJson()) + "\n");

    CliRun changed = cli({"settings", "mtu", "1400"});
    EXPECT_EQ(changed.status, 0) << changed.err;
    AppSettings expected;
    expected.mtu = 1400;
    EXPECT_EQ(changed.out, json::pretty(expected.toJson()) + "\n");
    EXPECT_EQ(AppSettings::decode(store().readNow("settings")), expected);

    EXPECT_EQ(cli({"settings", "allowLan", "true"}).status, 0);
    EXPECT_EQ(cli({"settings", "dns", "9.9.9.9, 1.0.0.1"}).status, 0);
    // The expected value still carries mtu 1400, so this also proves that setting one key keeps
    // those set by earlier runs.
    expected.allowLan = true;
    expected.dns = "9.9.9.9, 1.0.0.1";
    EXPECT_EQ(AppSettings::decode(store().readNow("settings")), expected);
}

TEST_F(CliTest, BadSettingChangesNothing) {
    // Gives the store a value to lose; with an empty folder the comparison at the end would say
    // little.
    ASSERT_EQ(cli({"settings", "mtu", "1400"}).status, 0);
    const std::optional<std::string> before = store().readNow("settings");
    // Some values fail by form, such as "big" for a number or "yes" for a switch, others by
    // content: 1279 is a number but is refused where 1400 was accepted. The last row lacks its
    // value.
    const QStringList bad[] = {{"settings", "nosuch", "1"},
                               {"settings", "mtu", "big"},
                               {"settings", "mux", "yes"},
                               {"settings", "mtu", "1279"},
                               {"settings", "socksPort", "80"},
                               {"settings", "httpPort", "10808"},
                               {"settings", "language", "xx"},
                               {"settings", "pingUrl", "file:///etc/passwd"},
                               {"settings", "mtu"}};
    for (const QStringList& args : bad) {
        CliRun run = cli(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty());
        EXPECT_TRUE(run.err.starts_with("zelvan-cli: ")) << run.err;
    }
    EXPECT_EQ(store().readNow("settings"), before);
}

// Reading commands hold no lock, so they make nothing: not the folder, not the device identity
// (which only an owner of the folder may make), not a backup of an unreadable list.
TEST_F(CliTest, ReadingCommandsWriteNothing) {
    // A path inside the temporary folder that nothing has created, so its existence after a run
    // could only come from the tool.
    const QString fresh = temp.filePath("fresh");
    for (const QStringList& args : {QStringList{"list"}, QStringList{"json"}}) {
        testing::runCli(fresh, args);
        EXPECT_FALSE(QFileInfo::exists(fresh)) << args.join(' ').toStdString();
    }

    store().writeNow("subscriptions", "[{broken");
    // Taken after the broken list is written, and with hidden files, so a backup or leftover under
    // a dot name would show up too. entryList sorts by name, which makes the two lists comparable.
    const QStringList before = QDir(temp.path()).entryList(QDir::Files | QDir::Hidden);
    CliRun listed = cli({"list"});
    // An unreadable list is not an error for this command.
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(store().readNow("device_sk"), std::nullopt);
}

TEST_F(CliTest, ListsAndSelectsServers) {
    std::vector<Subscription> subs(2);
    subs[0].id = "first";
    subs[0].name = "Keys";
    subs[0].servers = {ServerItem("alpha", "vless://a@h:1")};
    subs[1].id = "second";
    subs[1].url = "https://sub.example/x";
    subs[1].name = "Seller";
    subs[1].servers = {ServerItem("beta", "vless://b@h:1"), ServerItem("gamma", "vless://c@h:1")};
    store().writeNow("subscriptions", Subscription::encodeList(subs));

    CliRun listed = cli({"list"});
    EXPECT_EQ(listed.status, 0);
    // Subscriptions count from 1 and servers from 0. Nothing has been selected yet, so the star
    // falls on the first server, and a subscription without an address ends its row at the id.
    EXPECT_EQ(listed.out,
              "1. Keys  [first]\n"
              "  * 0  alpha  VLESS / TCP\n"
              "2. Seller  [second]  https://sub.example/x\n"
              "    0  beta  VLESS / TCP\n"
              "    1  gamma  VLESS / TCP\n");

    EXPECT_EQ(cli({"select", "2", "1"}).out, "Selected gamma\n");
    // Position 2 is stored as the subscription's id, followed by the server's index.
    EXPECT_EQ(store().readNow("selected"), "second|1");
    EXPECT_EQ(cli({"select", "first", "0"}).status, 0);
    EXPECT_EQ(store().readNow("selected"), "first|0");

    // The limits, with two subscriptions and two servers in the second: position 3 and index 2 are
    // each one past the end. An unknown id and a negative index fail the same way.
    for (const QStringList& args :
         {QStringList{"select", "3", "0"}, QStringList{"select", "2", "2"},
          QStringList{"select", "nosuch", "0"}, QStringList{"select", "2", "-1"}}) {
        EXPECT_EQ(cli(args).status, 2) << args.join(' ').toStdString();
    }
    EXPECT_EQ(store().readNow("selected"), "first|0");
}

// A seller's names reach the terminal without the characters that would drive it or forge rows;
// the store keeps them as received.
TEST_F(CliTest, SellersTextCannotDriveTheTerminal) {
    std::vector<Subscription> subs(1);
    subs[0].id = "evil";
    subs[0].url = "https://sub.example/x";
    // ESC ]0; up to BEL sets a terminal's title, and the line break would start a row that looks
    // like a second subscription.
    subs[0].name = "Seller\x1B]0;owned\x07\n2. Forged  [fake]";
    subs[0].servers = {ServerItem("one\x1B[2J\r\n    1  two", "vless://b@h:1")};
    store().writeNow("subscriptions", Subscription::encodeList(subs));

    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string bad = "\xEF\xBF\xBD";
    // One mark per control character: ESC, BEL and line feed in the subscription's name, ESC,
    // carriage return and line feed in the server's. The printable rest, such as "[2J", stays,
    // since it does nothing without its ESC.
    EXPECT_EQ(cli({"list"}).out, "1. Seller" + bad + "]0;owned" + bad + bad +
                                     "2. Forged  [fake]  [evil]  https://sub.example/x\n"
                                     "  * 0  one" +
                                     bad + "[2J" + bad + bad + "    1  two  VLESS / TCP\n");
    EXPECT_EQ(cli({"select", "1", "0"}).out,
              "Selected one" + bad + "[2J" + bad + bad + "    1  two\n");
    // Compared after select has run as well, so neither command may write the altered names back.
    EXPECT_EQ(Subscription::decodeList(store().readNow("subscriptions")), subs);
}

TEST_F(CliTest, HelpAndUnknownCommands) {
    CliRun help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("settings [KEY VALUE]"), std::string::npos);
    // Unlike --help, which succeeds, an unknown command or option counts as wrong usage.
    EXPECT_EQ(cli({"frobnicate"}).status, 2);
    EXPECT_EQ(cli({"--bogus"}).status, 2);
}

}  // namespace
}  // namespace zelvan
