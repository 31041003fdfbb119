// The configuration commands of zelvan-cli, run as real processes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/config/config_builder.h"
#include "core/describe/server_info.h"
#include "core/lang.h"
#include "core/links/share_link.h"
#include "support/cli_process.h"
#include "support/local_http_server.h"

namespace zelvan {
namespace {

using testing::CliRun;

// Each test starts zelvan-cli as a child process and checks its output, error text and exit
// status. Where a command wraps a library function, the expected text comes from calling that
// function here, so the tests hold the tool to the library and not to a fixed copy. Status 1
// stands for input that was read but refused, 2 for a wrong command line. The fixture gives each
// test its own temporary folder, shared by its runs.
constexpr const char* kLink =
    "vless://11111111-2222-3333-4444-555555555555@example.com:443?type=ws&path=%2Fws&"
    "security=tls&sni=a.example#My%20Server";

class ConfigCommandsTest : public ::testing::Test {
protected:
    // `input` is what the process reads from standard input; each call is a new process, so only
    // files in the folder carry over.
    CliRun cli(const QStringList& args, const std::string& input = "") {
        return testing::runCli(temp.path(), args, input);
    }

    QString file(const std::string& name, const std::string& content) {
        const QString path = temp.filePath(QString::fromStdString(name));
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // disk before a process is told the path.
        std::ofstream(path.toStdString()) << content;
        return path;
    }

    QTemporaryDir temp;
};

TEST_F(ConfigCommandsTest, ConvertPrintsTheFullConfiguration) {
    EXPECT_EQ(cli({"convert", kLink}).out, convertShareLink(kLink) + "\n");
    // "-" reads the link from standard input; its line break must not end up in the result.
    EXPECT_EQ(cli({"convert", "-"}, std::string(kLink) + "\n").out, convertShareLink(kLink) + "\n");

    const CliRun bad = cli({"convert", "wireguard://x@h:1"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "zelvan-cli: url is invalid\n");
    EXPECT_TRUE(bad.out.empty());
}

TEST_F(ConfigCommandsTest, ConfigBuildsEachKindFromLinksAndJson) {
    const ServerItem linkServer("", kLink);
    AppSettings settings;
    settings.dns = "9.9.9.9";
    settings.localProxy = true;
    // The settings travel as a file, so this also checks that what encode() writes is read back to
    // the same values.
    const QString settingsFile = file("settings.json", settings.encode());
    EXPECT_EQ(cli({"config", "base", kLink}).out,
              json::pretty(ConfigBuilder::base(linkServer)) + "\n");
    EXPECT_EQ(cli({"config", "tun", kLink, "--settings", settingsFile, "--stats-port", "4321"}).out,
              ConfigBuilder::forWindowsTun(linkServer, 4321, settings) + "\n");

    const std::string json = R"({"outbounds":[{"protocol":"freedom","tag":"direct"}]})";
    const ServerItem jsonServer("", std::nullopt, json);
    // Without --settings the tool must build as with default AppSettings, and a file and standard
    // input must give the same text.
    EXPECT_EQ(cli({"config", "probe", "--json", file("server.json", json), "--port", "2000"}).out,
              ConfigBuilder::forProbe(jsonServer, 2000, AppSettings()) + "\n");
    EXPECT_EQ(cli({"config", "probe", "--json", "-", "--port", "2000"}, json).out,
              ConfigBuilder::forProbe(jsonServer, 2000, AppSettings()) + "\n");
}

TEST_F(ConfigCommandsTest, ConfigErrorsCarryTheSystemsMessage) {
    struct Case {
        QStringList args;
        std::string input;
        int status;
    };
    // The first three fail on content: outbounds that is no list, broken JSON, an unreadable link.
    // The last three fail on the arguments: an unknown kind, a port that is no number, no server
    // at all.
    const Case cases[] = {
        {{"config", "tun", "--json", "-"}, R"({"outbounds":{}})", 1},
        {{"config", "base", "--json", "-"}, "{not json", 1},
        {{"config", "base", "vmess://not-base64"}, "", 1},
        {{"config", "sideways", kLink}, "", 2},
        {{"config", "tun", kLink, "--stats-port", "x"}, "", 2},
        {{"config", "base"}, "", 2},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.starts_with("zelvan-cli: ")) << run.err;
        // A failure leaves standard output empty, so a script reading it does not take an error
        // for a configuration.
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(ConfigCommandsTest, DescribeInEitherLanguage) {
    const CliRun english = cli({"describe", kLink});
    // Stops the test here on failure, since parsing empty output as JSON would throw and hide the
    // error text.
    ASSERT_EQ(english.status, 0) << english.err;
    const Json described = Json::parse(english.out);
    EXPECT_EQ(described["label"], "VLESS / WS / TLS");
    EXPECT_EQ(described["subtitle"], "VLESS / WS / TLS");
    EXPECT_EQ(described["fields"][0], Json::array({"Protocol", "VLESS"}));

    const Json russian = Json::parse(cli({"describe", kLink, "--lang", "ru"}).out);
    // Only the label follows the language; the value stays the same.
    EXPECT_EQ(russian["fields"][0], Json::array({"Протокол", "VLESS"}));
    EXPECT_EQ(cli({"describe", kLink, "--lang", "de"}).status, 2);
}

TEST_F(ConfigCommandsTest, ParseReadsASubscriptionBody) {
    const std::string body = std::string(kLink) + "\n# comment\ntrojan://pw@t.example:443#T\n";
    const Json servers = Json::parse(cli({"parse", "-"}, body).out);
    // Three lines give two servers because the comment line is skipped. An assertion, as the lines
    // below index into the list.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0]["name"], "My Server");
    EXPECT_EQ(servers[1]["link"], "trojan://pw@t.example:443#T");
    EXPECT_EQ(Json::parse(cli({"parse", file("body.txt", body)}).out), servers);
    // Without an argument the body comes from standard input, and text holding no links is an
    // empty list, not an error.
    EXPECT_EQ(Json::parse(cli({"parse"}, "nothing here").out), Json::array());
}

TEST_F(ConfigCommandsTest, FetchDownloadsLikeTheClient) {
    // The server answers in this process on a local address, so the download needs no outside
    // network. Any path but /missing gets the subscription.
    testing::LocalHttpServer server([](const testing::HttpRequest& request) {
        if (request.target == "/missing") {
            testing::HttpResponse notFound;
            notFound.status = 404;
            return notFound;
        }
        return testing::HttpResponse::ok(
            std::string(kLink) + "\n",
            {{"profile-title", "Seller"},
             {"subscription-userinfo", "upload=1; download=2; total=3"}});
    });
    const CliRun run = cli({"fetch", QString::fromStdString(server.url("/sub"))});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result["title"], "Seller");
    // The header's "total=3" arrives as a number, not as text.
    EXPECT_EQ(result["total"], 3);
    EXPECT_EQ(result["servers"][0]["name"], "My Server");
    EXPECT_EQ(server.requests().front().header("User-Agent"), "Happ/3.0.0");

    const CliRun missing = cli({"fetch", QString::fromStdString(server.url("/missing"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "zelvan-cli: Exception: Subscription returned error 404\n");
}

TEST_F(ConfigCommandsTest, LinkBuildReadsAFormAndWritesALink) {
    const CliRun run =
        cli({"link", "build"}, R"({"protocol":"trojan","name":"Home","address":"h.example",)"
                               R"("port":"443","secret":"p@ss"})");
    ASSERT_EQ(run.status, 0) << run.err;
    // The "@" in the password has to become %40, because a bare one separates the secret from the
    // host.
    EXPECT_TRUE(run.out.starts_with("trojan://p%40ss@h.example:443")) << run.out;
    // Drops the line break the tool prints, so that the link can be parsed back and the password
    // compared in its decoded form.
    const std::string link = run.out.substr(0, run.out.size() - 1);
    EXPECT_EQ(shareLinkConfig(link)["outbounds"][0]["settings"]["servers"][0]["password"], "p@ss");

    // Broken JSON and a protocol the form does not know both count as refused input, hence 1 and
    // not 2.
    EXPECT_EQ(cli({"link", "build"}, "{").status, 1);
    EXPECT_EQ(cli({"link", "build"}, R"({"protocol":"wireguard"})").status, 1);
}

}  // namespace
}  // namespace zelvan
