// connect, version and one-server probes of zelvan-cli, with the fake core in the core folder.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "models/subscription.h"
#include "services/store/storage.h"
#include "support/cli_process.h"

namespace zelvan {
namespace {

using testing::CliRun;

// Runs zelvan-cli as a real process over a temporary data folder that holds one server, with the
// fake core linked into the core folder as xray. A test sets FAKE_CORE_SCRIPT, whose steps decide
// how the core behaves, then starts the tool, which inherits the environment, and judges it by
// exit code, output and the files left behind. Runs that end by themselves go through cli(); those
// that need a signal drive their own QProcess.
constexpr const char* kLink =
    "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@127.0.0.1:9?type=tcp#One";

class EngineCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When this ASSERT fails, GoogleTest skips the test body, so no test goes on with an empty
        // core folder.
        ASSERT_TRUE(QFile::link(ZELVAN_FAKE_CORE_PATH, coreDir.filePath("xray")));
        qputenv("ZELVAN_CORE_DIR", coreDir.path().toLocal8Bit());
        // The fake core answers the probe itself; nothing is forwarded anywhere.
        qputenv("ZELVAN_CHECK_URL", "http://127.0.0.1:9/generate_204");
        qputenv("ZELVAN_FALLBACK_CHECK_URL", "http://127.0.0.1:9/generate_204");
        SecureStore store(data.path().toStdString());
        store.writeNow("settings", R"({"pingUrl":"http://127.0.0.1:9/generate_204"})");
        std::vector<Subscription> subs(1);
        subs[0].id = "s1";
        subs[0].name = "Keys";
        // No selection is stored, yet connect has to find this server, at index 0 of the single
        // subscription.
        subs[0].servers = {ServerItem("One", kLink)};
        store.writeNow("subscriptions", Subscription::encodeList(subs));
    }
    void TearDown() override {
        // The last two are set by the tests, not by SetUp. The environment belongs to the whole
        // test process, so a script left behind, say one with exit:23, would reach the next test's
        // core.
        for (const char* name : {"ZELVAN_CORE_DIR", "ZELVAN_CHECK_URL", "ZELVAN_FALLBACK_CHECK_URL",
                                 "FAKE_CORE_SCRIPT", "FAKE_CORE_VERSION"}) {
            qunsetenv(name);
        }
    }

    CliRun cli(const QStringList& args) { return testing::runCli(data.path(), args); }

    QTemporaryDir coreDir;
    QTemporaryDir data;
};

// The tool connects only on "connect" and measures only on "ping", whatever the settings say.
TEST_F(EngineCommandsTest, OtherCommandsStartNoCore) {
    // The pidfile step makes this file when a core runs, so its absence after a command shows that
    // no core was started.
    const QString started = coreDir.filePath("started");
    qputenv("FAKE_CORE_SCRIPT", ("pidfile:" + started + ";stdin;proxy").toLocal8Bit());
    SecureStore(data.path().toStdString())
        .writeNow("settings",
                  R"({"autoConnect":true,"pingUrl":"http://127.0.0.1:9/generate_204"})");
    // The order matters: the folder starts with One at index 0, and "select 1 1" needs the server
    // that add has just put at index 1.
    const QStringList commands[] = {
        {"list"},
        {"add", "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@127.0.0.1:9?type=tcp#Two"},
        {"select", "1", "1"},
        {"json"},
    };
    for (const QStringList& command : commands) {
        const CliRun run = cli(command);
        EXPECT_EQ(run.status, 0) << command.join(' ').toStdString() << ": " << run.err;
        EXPECT_FALSE(QFile::exists(started)) << command.join(' ').toStdString();
    }
}

TEST_F(EngineCommandsTest, VersionNamesBothPrograms) {
    qputenv("FAKE_CORE_VERSION", "Xray 9.9.9 (fake)");
    const CliRun run = cli({"version"});
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so a new program version has to be entered here too.
    EXPECT_EQ(run.out, "Zelvan 0.1.0\ncore: Xray 9.9.9 (fake)\n");
}

TEST_F(EngineCommandsTest, PingProbesOneServer) {
    qputenv("FAKE_CORE_SCRIPT", "stdin;proxy");
    const CliRun measured = cli({"ping", kLink, "-v"});
    EXPECT_EQ(measured.status, 0) << measured.err;
    // A probe within one machine may take 0 ms, so 0 passes; -1 is the failure value. std::stoll
    // throws on text that is not a number, which fails the test as well.
    EXPECT_GE(std::stoll(measured.out), 0);
    EXPECT_NE(measured.err.find("[ping ] outbound=vless"), std::string::npos) << measured.err;
    EXPECT_EQ(measured.err.find("0b4c6a1e"), std::string::npos);  // the id is masked

    qputenv("FAKE_CORE_SCRIPT", "stdin;exit:23");
    const CliRun failed = cli({"ping", kLink});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "-1\n");
}

TEST_F(EngineCommandsTest, ConnectRunsUntilTerminated) {
    qputenv("FAKE_CORE_SCRIPT", "stdin;out:Xray 1.0 started");
    QProcess process;
    process.start(ZELVAN_CLI_PATH, {"--data-dir", data.path(), "connect"});
    // Output may arrive in pieces, so it is gathered and searched as a whole.
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!out.contains("CONNECTED") && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("CONNECTED")) << process.readAllStandardError().toStdString();
    process.terminate();  // SIGTERM: a clean disconnect
    ASSERT_TRUE(process.waitForFinished(10000));
    out += process.readAllStandardOutput();
    // CrashExit would mean that SIGTERM killed the tool instead of being handled; the exit code
    // has meaning only after a normal exit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(out.endsWith("DISCONNECTED\n")) << out.toStdString();
}

TEST_F(EngineCommandsTest, ConnectFailsWhenTheCoreDoesNotStart) {
    qputenv("FAKE_CORE_SCRIPT", "stdin;out:failed to load config;exit:1");
    const CliRun run = cli({"connect"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Could not connect: Exception: VPN core did not start"),
              std::string::npos)
        << run.err;
    // The message sends the user to a file that is there and tells why.
    const std::string::size_type at = run.err.find("(the core's log: ");
    ASSERT_NE(at, std::string::npos) << run.err;
    // 17 is the length of the text searched for. With "(the core's log: /a/b)" found at 0, the
    // last parenthesis is at 21, so 21 - 0 - 17 = 4 characters are taken: /a/b. The ASSERT above
    // keeps npos out of this sum.
    const std::string path = run.err.substr(at + 17, run.err.rfind(')') - at - 17);
    QFile log(QString::fromStdString(path));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << path;
    EXPECT_TRUE(log.readAll().contains("failed to load config"));
}

// Ctrl-C while the core has not yet said it started ends the attempt at once, not after the
// 30 s the start may take, and leaves no core.
TEST_F(EngineCommandsTest, CtrlCDuringTheStartEndsIt) {
    const QString pidFile = coreDir.filePath("core.pid");
    // The pid is written before the sleep, and no step prints a start message, so the tool is
    // still waiting when the signal comes.
    qputenv("FAKE_CORE_SCRIPT", ("pidfile:" + pidFile + ";stdin;sleep:60000").toLocal8Bit());
    QProcess process;
    process.start(ZELVAN_CLI_PATH, {"--data-dir", data.path(), "connect"});
    QDeadlineTimer started(10000);
    while (!QFile::exists(pidFile) && !started.hasExpired()) {
        process.waitForFinished(50);
    }
    ASSERT_TRUE(QFile::exists(pidFile));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t core = static_cast<pid_t>(file.readAll().trimmed().toLong());
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    // The limit has to stay well under the 30 s of the start and the 60 s of the script's sleep,
    // or the test could pass without the signal having any effect.
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().endsWith("DISCONNECTED\n"));
    QDeadlineTimer gone(3000);
    // Signal 0 is not delivered: kill only reports whether the process exists. A core that has
    // ended still counts until it is reaped, hence the polling.
    while (::kill(core, 0) == 0 && !gone.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_NE(::kill(core, 0), 0) << "the core outlived the attempt";
}

}  // namespace
}  // namespace zelvan
