// One owner per data folder: with a window running, zelvan-cli's changes are carried out by the
// window; without one, commands that change the data take turns.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <set>

#include "models/subscription.h"
#include "services/store/data_folder.h"
#include "services/store/storage.h"
#include "support/cli_process.h"
#include "support/local_http_server.h"

namespace zelvan {
namespace {

using testing::CliRun;

QString link(const QString& name) {
    return "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@127.0.0.1:9?type=tcp#" + name;
}

class DataFolderOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SecureStore(data.path().toStdString())
            .writeNow("settings", R"({"language":"en",)"
                                  R"("pingUrl":"http://127.0.0.1:9/"})");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // No core: the window's measurements of new servers fail at once, on this machine only.
        environment.insert("ZELVAN_CORE_DIR", emptyCoreDir.path());
        environment.insert("ZELVAN_CHECK_URL", "http://127.0.0.1:9/");
        environment.insert("ZELVAN_FALLBACK_CHECK_URL", "http://127.0.0.1:9/");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + data.filePath("no-bus"));
        environment.remove("XDG_RUNTIME_DIR");
    }

    void TearDown() override {
        if (window && window->state() != QProcess::NotRunning) {
            window->terminate();
            window->waitForFinished(15000);
        }
    }

    std::unique_ptr<QProcess> start(const QString& program, const QStringList& args,
                                    const QString& workingFolder = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(workingFolder);
        process->start(program, QStringList{"--data-dir", data.path()} + args);
        return process;
    }

    // Runs every process to its end while the event loop turns (for servers of the test's own).
    static void finish(const std::vector<QProcess*>& processes) {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() &&
               std::any_of(processes.begin(), processes.end(), [](QProcess* process) {
                   return process->state() != QProcess::NotRunning;
               })) {
            for (QProcess* process : processes) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                process->waitForFinished(20);
            }
        }
    }

    std::set<std::string> storedServerNames() {
        std::set<std::string> names;
        for (const Subscription& sub : Subscription::decodeList(
                 SecureStore(data.path().toStdString()).readNow("subscriptions"))) {
            for (const ServerItem& server : sub.servers) {
                names.insert(server.name);
            }
        }
        return names;
    }

    bool waitFor(const std::function<bool()>& condition, int ms) {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return true;
    }

    // The fake core, which starts at once, as the core of every tunnel from here on; one server
    // stored to connect to.
    void useFakeCore() {
        ASSERT_TRUE(QFile::link(ZELVAN_FAKE_CORE_PATH, fakeCoreDir.filePath("xray")));
        environment.insert("ZELVAN_CORE_DIR", fakeCoreDir.path());
        environment.insert("FAKE_CORE_SCRIPT", "stdin;out:Xray 1.0 started");
        Subscription keys;
        keys.id = "keys00000001";
        keys.name = "My keys";
        keys.servers.push_back(ServerItem("Here", link("Here").toStdString()));
        SecureStore(data.path().toStdString())
            .writeNow("subscriptions", Subscription::encodeList({keys}));
    }

    // Runs zelvan-cli over the test's folder to its end.
    CliRun tool(const QStringList& args) {
        auto process = start(ZELVAN_CLI_PATH, args);
        finish({process.get()});
        return {process->exitCode(), process->readAllStandardOutput().toStdString(),
                process->readAllStandardError().toStdString()};
    }

    // Waits for the owner's socket to take commands.
    bool socketListens() {
        return waitFor(
            [&] { return QFile::exists(data_folder::socketPath(data.path().toStdString())); },
            20000);
    }

    QTemporaryDir data;
    QTemporaryDir emptyCoreDir;
    QTemporaryDir fakeCoreDir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QProcess> window;
};

TEST_F(DataFolderOwnerTest, TheRunningWindowCarriesOutEveryAddition) {
    window = start(ZELVAN_WINDOW_PATH, {});
    ASSERT_TRUE(socketListens()) << window->readAllStandardError().toStdString();

    auto first = start(ZELVAN_CLI_PATH, {"add", link("Alpha")});
    auto second = start(ZELVAN_CLI_PATH, {"add", link("Beta")});
    auto deepLink = start(ZELVAN_WINDOW_PATH, {link("Gamma")});
    finish({first.get(), second.get(), deepLink.get()});
    for (QProcess* cli : {first.get(), second.get()}) {
        EXPECT_EQ(cli->exitCode(), 0) << cli->readAllStandardError().toStdString();
        EXPECT_NE(cli->readAllStandardOutput().toStdString().find("added"), std::string::npos);
    }
    EXPECT_EQ(deepLink->exitCode(), 0) << "the later start handed its link over and ended";

    const std::set<std::string> all{"Alpha", "Beta", "Gamma"};
    EXPECT_TRUE(waitFor([&] { return storedServerNames() == all; }, 20000));

    // What the window keeps in memory is what it stores: nothing is lost when it ends.
    window->terminate();
    ASSERT_TRUE(window->waitForFinished(15000));
    EXPECT_EQ(storedServerNames(), all);
}

// A forwarded command answers with its own outcome: what else the window is asked meanwhile (a
// bad deep link, a connect that fails) is none of its business.
TEST_F(DataFolderOwnerTest, AForwardedCommandAnswersWithItsOwnOutcome) {
    testing::LocalHttpServer subscriptions([](const testing::HttpRequest&) {
        testing::HttpResponse answer =
            testing::HttpResponse::ok((link("Slow1") + "\n" + link("Slow2")).toStdString());
        answer.delay = std::chrono::milliseconds(1500);
        return answer;
    });
    // A server to connect to, whose core is missing.
    Subscription keys;
    keys.id = "keys00000001";
    keys.name = "My keys";
    keys.servers.push_back(ServerItem("Here", link("Here").toStdString()));
    SecureStore(data.path().toStdString())
        .writeNow("subscriptions", Subscription::encodeList({keys}));

    window = start(ZELVAN_WINDOW_PATH, {});
    ASSERT_TRUE(socketListens()) << window->readAllStandardError().toStdString();

    auto add = start(ZELVAN_CLI_PATH, {"add", QString::fromStdString(subscriptions.url("/sub"))});
    ASSERT_TRUE(waitFor([&] { return !subscriptions.requests().empty(); }, 20000));
    auto badLink = start(ZELVAN_WINDOW_PATH, {"zelvan://add/nonsense"});
    auto connect = start(ZELVAN_CLI_PATH, {"connect"});
    finish({add.get(), badLink.get(), connect.get()});

    EXPECT_EQ(connect->exitCode(), 1);
    const std::string connectError = connect->readAllStandardError().toStdString();
    EXPECT_NE(connectError.find("VPN core not found"), std::string::npos) << connectError;
    EXPECT_EQ(add->exitCode(), 0);
    EXPECT_EQ(add->readAllStandardOutput().toStdString(), "Subscription added: 2 servers\n");
    EXPECT_EQ(add->readAllStandardError().toStdString(), "");
}

// A file named on the command line is the tool's: its working folder, its rights, even when the
// window carries the command out.
TEST_F(DataFolderOwnerTest, TheToolReadsTheFilesItIsGiven) {
    window = start(ZELVAN_WINDOW_PATH, {});
    ASSERT_TRUE(socketListens()) << window->readAllStandardError().toStdString();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("rel"));
    QFile config(elsewhere.filePath("rel/server.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"outbounds":[{"protocol":"freedom"}]})");
    config.close();

    auto ping = start(ZELVAN_CLI_PATH, {"ping", "--json", "rel/server.json"}, elsewhere.path());
    auto missing = start(ZELVAN_CLI_PATH, {"ping", "--json", "rel/none.json"}, elsewhere.path());
    finish({ping.get(), missing.get()});
    // The window probed it: without a core, no answer.
    EXPECT_EQ(ping->readAllStandardOutput().toStdString(), "-1\n");
    EXPECT_EQ(ping->readAllStandardError().toStdString(), "");
    EXPECT_EQ(missing->exitCode(), 1);
    EXPECT_EQ(missing->readAllStandardError().toStdString(),
              "zelvan-cli: cannot read rel/none.json\n");
}

// One tunnel per data folder, whichever starts first: the window keeps a tunnel that zelvan-cli
// asks for, and a connect of zelvan-cli keeps the folder while its tunnel runs.
TEST_F(DataFolderOwnerTest, TheWindowKeepsTheTunnelTheToolAsksFor) {
    useFakeCore();
    window = start(ZELVAN_WINDOW_PATH, {});
    ASSERT_TRUE(socketListens()) << window->readAllStandardError().toStdString();

    const CliRun connected = tool({"connect"});
    EXPECT_EQ(connected.status, 0) << connected.err;
    EXPECT_NE(connected.out.find("CONNECTED  Here"), std::string::npos) << connected.out;
    EXPECT_NE(connected.out.find("The connection stays with the window."), std::string::npos);

    const CliRun status = tool({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(status.out.starts_with("CONNECTED  Here")) << status.out;
    EXPECT_NE(status.out.find("kept by the window"), std::string::npos) << status.out;

    const CliRun stopped = tool({"disconnect"});
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "DISCONNECTED\n");
}

TEST_F(DataFolderOwnerTest, AConnectOfTheToolKeepsTheFolderUntilItsTunnelEnds) {
    useFakeCore();
    auto connect = start(ZELVAN_CLI_PATH, {"connect"});
    QByteArray out;
    ASSERT_TRUE(waitFor(
        [&] {
            out += connect->readAllStandardOutput();
            return out.contains("CONNECTED");
        },
        20000))
        << connect->readAllStandardError().toStdString();

    // Other runs of the tool reach the tunnel's process, which carries out their changes too.
    CliRun status = tool({"status"});
    EXPECT_TRUE(status.out.starts_with("CONNECTED  Here")) << status.out << status.err;
    EXPECT_NE(status.out.find("kept by zelvan-cli connect (pid"), std::string::npos);
    const CliRun added = tool({"add", link("Beta")});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(storedServerNames(), (std::set<std::string>{"Here", "Beta"}));

    // A window started meanwhile leaves the tunnel to it: no second core, and its socket stays.
    window = start(ZELVAN_WINDOW_PATH, {});
    QThread::msleep(1500);
    status = tool({"status"});
    EXPECT_NE(status.out.find("kept by zelvan-cli connect (pid"), std::string::npos)
        << status.out << status.err;

    const CliRun stopped = tool({"disconnect"});
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "DISCONNECTED\n");
    finish({connect.get()});
    out += connect->readAllStandardOutput();
    EXPECT_EQ(connect->exitCode(), 0) << connect->readAllStandardError().toStdString();
    EXPECT_TRUE(out.endsWith("DISCONNECTED\n")) << out.toStdString();

    // The folder is the window's now: once it listens, it keeps the next tunnel.
    ASSERT_TRUE(socketListens()) << window->readAllStandardError().toStdString();
    const CliRun next = tool({"connect"});
    EXPECT_NE(next.out.find("stays with the window"), std::string::npos) << next.out << next.err;
    EXPECT_EQ(tool({"disconnect"}).out, "DISCONNECTED\n");
}

TEST_F(DataFolderOwnerTest, WithoutAWindowCommandsTakeTurns) {
    std::vector<std::unique_ptr<QProcess>> adds;
    for (const char* name : {"One", "Two", "Three"}) {
        adds.push_back(start(ZELVAN_CLI_PATH, {"add", link(name)}));
    }
    finish({adds[0].get(), adds[1].get(), adds[2].get()});
    for (const auto& add : adds) {
        EXPECT_EQ(add->exitCode(), 0) << add->readAllStandardError().toStdString();
    }
    EXPECT_EQ(storedServerNames(), (std::set<std::string>{"One", "Two", "Three"}));
}

TEST_F(DataFolderOwnerTest, ACommandGivesUpWhileAnotherHoldsTheFolder) {
    DataFolderLock held(data.path().toStdString());
    ASSERT_TRUE(held.tryLock());
    environment.insert("ZELVAN_OWNER_WAIT_MS", "300");
    auto add = start(ZELVAN_CLI_PATH, {"add", link("Late")});
    finish({add.get()});
    EXPECT_EQ(add->exitCode(), 1);
    EXPECT_NE(add->readAllStandardError().toStdString().find(
                  "another zelvan-cli command is changing the data"),
              std::string::npos);
    EXPECT_TRUE(storedServerNames().empty());

    // Reading needs no turn.
    auto list = start(ZELVAN_CLI_PATH, {"list"});
    finish({list.get()});
    EXPECT_EQ(list->exitCode(), 0) << list->readAllStandardError().toStdString();
}

}  // namespace
}  // namespace zelvan
