/*
 * Runs DesktopEngine against a fake core program, started as a real process. The fixture's
 * configuration builders put a small script into each configuration, and the fake core acts it
 * out: it prints lines, sleeps, exits, serves counters or works as a proxy. Results come back
 * through the status callback, the engine's log, a report file and pid files, by which a test can
 * tell whether a process is really gone. What make() copies into the options has to be set before
 * it is called, while the scripts and the ping URL are read at each use. Environment variables
 * reach a core only if set before it starts.
 */
#include "services/engine/desktop_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <deque>

#include "async/detach.h"
#include "core/errors.h"
#include "core/lang.h"
#include "services/engine/core_log_file.h"
#include "support/run_task.h"
#include "support/within.h"

namespace zelvan {
namespace {

using std::chrono::milliseconds;
using testing::runTask;
using testing::within;

// The line that lets a connect succeed. The tunnel scripts print it when the fake core is to count
// as started.
const char* const kStartLine = "Xray 1.8.24 (Xray, Penetrates Everything.) started";

// Ended, or a zombie nobody reaped.
bool processGone(qint64 pid) {
    // A missing stat file means that the process has ended and was reaped.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    // The program's name stands in parentheses and may itself hold spaces or a ")", so the state
    // letter is looked for after the last one: "42 (xray) Z 1" gives "Z".
    const QByteArray state = stat.readAll().split(')').last().trimmed().left(1);
    return state == "Z" || state == "X";
}

// An engine whose core folder holds the fake core. The configuration tells the fake core what to
// do (its "fakeCoreScript"); the fake core reports what it was given to report.json.
class DesktopEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lang::setCurrent("en");
        // A script in the environment takes the place of the one in the configuration, so a
        // leftover would silently change every test.
        qunsetenv("FAKE_CORE_SCRIPT");
        qputenv("FAKE_CORE_REPORT", dir.filePath("report.json").toLocal8Bit());
        ASSERT_TRUE(QDir(dir.path()).mkpath("core"));
        // A link, so tests can remove or replace the core in their own folder without touching the
        // built program.
        ASSERT_TRUE(QFile::link(ZELVAN_FAKE_CORE_PATH, dir.filePath("core/xray")));
    }
    void TearDown() override {
        // The engine's callback writes to `states` and `reports`, which are declared after it and
        // would be destroyed before it. Resetting the engine here ends it while they still exist.
        engine.reset();
        qunsetenv("FAKE_CORE_REPORT");
        Lang::setCurrent("system");
    }

    // Builds a new engine and drops the earlier one. The time limits are short so that failures
    // come quickly; startWait is the one that tests vary, as it decides how long a silent core is
    // given.
    DesktopEngine& make(milliseconds startWait = milliseconds(3000)) {
        DesktopEngine::Options options;
        options.coreDir = dir.filePath("core");
        options.logFile = logFile;
        options.flushDns = [this] { ++flushes; };
        options.startWait = startWait;
        options.stopWait = milliseconds(2000);
        // Short enough for several ticks within the waits of a test. The waits of 100 and 150 ms
        // further down are chosen against this value.
        options.tickInterval = milliseconds(40);
        // Copied now, like the log file and the two check URLs, so a test must change these
        // members before make().
        options.probeLimit = probeLimit;
        options.fallbackMinRemaining = milliseconds(100);
        options.portRetry = milliseconds(20);
        options.primaryCheckUrl = primaryUrl;
        options.fallbackCheckUrl = fallbackUrl;
        options.probeConfig = [this](const ServerItem& server, const AppSettings&, int port) {
            // An item with neither link nor JSON cannot be turned into a configuration. The
            // exception lets a test see how a ping deals with a builder that fails.
            if (!server.link && !server.json) {
                throw MessageError("no link and no JSON");
            }
            QJsonObject config =
                QJsonDocument::fromJson(QByteArray::fromStdString(server.json.value_or("{}")))
                    .object();
            // The fake core listens on the port the engine chose for this probe; the engine then
            // sends its request through it.
            config["inbounds"] = QJsonArray{QJsonObject{{"port", port}, {"protocol", "http"}}};
            // Read for each probe core and not once per engine. Queued scripts are used up first,
            // so one entry makes only the first try fail and lets the next one run probeScript.
            std::string scriptNow = probeScript;
            if (!nextProbeScripts.empty()) {
                scriptNow = nextProbeScripts.front();
                nextProbeScripts.pop_front();
            }
            // The pid file comes first in the script, so a core that exits at once is recorded
            // too. The port in its name keeps parallel probes apart.
            config["fakeCoreScript"] = QString::fromStdString(
                "pidfile:" + dir.filePath(QString("probe-%1.pid").arg(port)).toStdString() + ";" +
                scriptNow);
            return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
        };
        options.tunConfig = [this](const ServerItem& server, const AppSettings&, int statsPort) {
            // Kept so that a test can compare the port the engine chose with the one the core
            // received.
            lastStatsPort = statsPort;
            QJsonObject config;
            config["server"] = QString::fromStdString(server.name);
            config["metrics"] = QJsonObject{{"listen", QString("127.0.0.1:%1").arg(statsPort)}};
            // Every tunnel core writes to the same pid file, so corePid() gives the latest one. A
            // test that replaces a core must read the first pid before the second start.
            config["fakeCoreScript"] = QString::fromStdString(
                "pidfile:" + dir.filePath("core.pid").toStdString() + ";" + script);
            return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
        };
        engine = std::make_unique<DesktopEngine>(
            [this](const CoreStatus& status) {
                // The texts make the order of states easy to compare, and the full reports carry
                // speeds and durations; both grow by one entry per report.
                states.push_back(connectionStateText(status.state));
                reports.push_back(status);
            },
            [this] {
                AppSettings settings;
                // Fetched through the callback at the time of use, so changing pingUrl works on an
                // engine that is already made.
                settings.pingUrl = pingUrl;
                return settings;
            },
            options);
        return *engine;
    }

    // Gives an empty object while the fake core has not written its report yet.
    QJsonObject report() const {
        QFile file(dir.filePath("report.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }
    // The probe cores that ran and are not gone.
    int probeCoresLeft() const {
        // Counts only pid files whose process still lives, since the files themselves stay in the
        // folder after their cores have ended.
        int left = 0;
        for (const QString& name : QDir(dir.path()).entryList({"probe-*.pid"})) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly) &&
                !processGone(file.readAll().trimmed().toLongLong())) {
                ++left;
            }
        }
        return left;
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const QStringList all = QString::fromStdString(engine->logs()).split('\n');
        for (const QString& line : all) {
            lines.push_back(line.toStdString());
        }
        return lines;
    }
    qint64 corePid() const {
        // 0 until the core has written its pid; a file that is still empty gives 0 as well. That
        // lets a test wait for a value above 0.
        QFile file(dir.filePath("core.pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    QTemporaryDir dir;
    std::shared_ptr<CoreLogFile> logFile =
        std::make_shared<CoreLogFile>(dir.filePath("logs/core.log"));
    std::unique_ptr<DesktopEngine> engine;
    std::vector<std::string> states;
    std::vector<CoreStatus> reports;
    std::string script;
    std::string probeScript = "proxy";
    // Scripts for the next probe cores, in order, before probeScript again.
    std::deque<std::string> nextProbeScripts;
    std::string pingUrl;
    std::string primaryUrl = "http://primary.test/generate_204";
    std::string fallbackUrl = "http://fallback.test/generate_204";
    milliseconds probeLimit{3000};
    int flushes = 0;
    int lastStatsPort = 0;
};

// Runs the task for its error text alone. A task that ends without an exception gives "no
// failure", whether its result was true or false.
std::string failureOf(QCoro::Task<bool> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return "no failure";
}

TEST(DesktopEngineLines, StartLineIsXrayAndEndsWithStarted) {
    // "Xray" must appear with its capital, and "started" must be a word of its own at the end,
    // with only blanks after it. A prefix before "Xray" is allowed; "restarted" and "started
    // listening" are not matches.
    const std::pair<const char*, bool> cases[] = {
        {kStartLine, true},
        {"Xray 1.8.24 started  \t", true},
        {"Xray started", true},
        {"[Warning] core: Xray 1.8.24 started", true},
        {"Xray 1.8.24 started listening", false},
        {"Xray 1.8.24 restarted", false},
        {"xray 1.8.24 started", false},
        {"V2Ray 4.34.0 started", false},
        {"Xray", false},
        {"", false},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(DesktopEngine::isStartLine(line), expected) << line;
    }
}

TEST(DesktopEngineLines, DurationHasTwoDigitFieldsAndOpenEndedHours) {
    EXPECT_EQ(DesktopEngine::formatDuration(std::chrono::seconds(0)), "00:00:00");
    EXPECT_EQ(DesktopEngine::formatDuration(std::chrono::seconds(5)), "00:00:05");
    // The seconds add up to 97389. The hours are not carried into days, so they may pass 24 and
    // grow to three digits.
    EXPECT_EQ(DesktopEngine::formatDuration(std::chrono::seconds(27 * 3600 + 3 * 60 + 9)),
              "27:03:09");
    EXPECT_EQ(DesktopEngine::formatDuration(std::chrono::seconds(123 * 3600)), "123:00:00");
}

TEST_F(DesktopEngineTest, ConnectsOnTheStartLineAndDisconnects) {
    // The start line arrives with trailing blanks and a Windows line break. It must be recognised
    // all the same, and the log check at the end shows the blanks kept and the break removed.
    script = std::string("out:loading config;raw:") + kStartLine + "   \\r\\n";
    DesktopEngine& e = make();
    EXPECT_TRUE(runTask(e.connectTunnel(ServerItem("Berlin"), "Berlin")));
    EXPECT_EQ(states, (std::vector<std::string>{"CONNECTING", "CONNECTED"}));

    // The core's command line, folder, environment and configuration.
    const QJsonObject seen = report();
    // The core takes its configuration from standard input and gets no file name on its command
    // line.
    EXPECT_EQ(seen["arguments"].toArray(), (QJsonArray{"run", "-c", "stdin:"}));
    EXPECT_EQ(seen["workingDirectory"].toString(), dir.filePath("core"));
    EXPECT_EQ(seen["asset"].toString(), dir.filePath("core"));
    const QJsonObject config = QJsonDocument::fromJson(seen["config"].toString().toUtf8()).object();
    EXPECT_EQ(config["server"].toString(), "Berlin");
    EXPECT_EQ(config["metrics"].toObject()["listen"].toString(),
              QString("127.0.0.1:%1").arg(lastStatsPort));
    EXPECT_GT(lastStatsPort, 0);

    // The ticker reports the running connection.
    ASSERT_TRUE(within(2000, [this] { return states.size() >= 4; }));
    EXPECT_EQ(states.back(), "CONNECTED");

    // Read before the disconnect, to check afterwards that this very process is gone.
    const qint64 pid = corePid();
    ASSERT_GT(pid, 0);
    runTask(e.disconnectTunnel());
    EXPECT_EQ(states.back(), "DISCONNECTED");
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(processGone(pid));
    const std::size_t reported = states.size();
    // A condition that is never true makes this a plain wait with the event loop running. 150 ms
    // would hold three ticks if the ticker were still on.
    within(150, [] { return false; });
    EXPECT_EQ(states.size(), reported) << "no tick after the disconnect";

    // The log holds the connect's own line, the core's output and a closing line. Code -1 marks a
    // core that the engine stopped, as opposed to one that exited by itself.
    EXPECT_EQ(e.logs(), std::string("--- подключение: Berlin\nloading config\n") + kStartLine +
                            "   \n--- ядро завершилось, код -1");
}

// While the tunnel runs, the system's resolver asks only the tunnel's DNS servers: resolvectl (a
// fake on PATH that notes its arguments) gives the tunnel's link the servers and the "~."
// routing domain before the connection is reported, and takes them back after the core
// stopped. A resolvectl that fails is logged; the tunnel itself is not held up.
TEST_F(DesktopEngineTest, PointsTheSystemResolverAtTheTunnelWhileItRuns) {
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString calls = dir.filePath("resolvectl.calls");
    QFile fake(bin + "/resolvectl");
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Each call becomes one line with a "|" after every argument, so the bounds between arguments
    // can be checked. Only "revert" fails, with a text on its error output that the engine has to
    // put into its log.
    fake.write(QString("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\necho >> '%1'\n"
                       "if [ \"$1\" = revert ]; then echo 'Link Zelvan is gone' >&2; exit 1; fi\n")
                   .arg(calls)
                   .toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The fake's folder goes first in PATH so that it is found before an installed resolvectl. The
    // old value comes back only after the disconnect, because the revert is looked up the same
    // way.
    qputenv("PATH", bin.toLocal8Bit() + ":" + path);
    auto readCalls = [&calls] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    script = std::string("out:") + kStartLine;
    DesktopEngine& e = make();
    QString callsWhenConnected;
    EXPECT_TRUE(runTask(e.connectTunnel(ServerItem("Berlin"), "Berlin")));
    // Taken as soon as the connect has returned, so it shows that both calls were made by then and
    // not some time later.
    callsWhenConnected = readCalls();
    runTask(e.disconnectTunnel());
    qputenv("PATH", path);

    EXPECT_EQ(callsWhenConnected, "dns|Zelvan|1.1.1.1|8.8.8.8|\ndomain|Zelvan|~.|\n");
    // The revert is the only call added by the disconnect, and although it fails, the connection
    // still ends in "DISCONNECTED".
    EXPECT_EQ(readCalls(), callsWhenConnected + "revert|Zelvan|\n");
    EXPECT_EQ(states.back(), "DISCONNECTED");
    EXPECT_NE(e.logs().find("--- DNS: resolvectl revert Zelvan: Link Zelvan is gone"),
              std::string::npos)
        << e.logs();
}

// The configuration goes to a pipe the core may never read; that must not hold up the start.
TEST_F(DesktopEngineTest, CoreThatIgnoresItsInputStillConnects) {
    // Here the script comes from the environment, because this core does not read the
    // configuration that would carry it.
    qputenv("FAKE_CORE_SCRIPT", QByteArray("out:") + kStartLine);
    // More than the 64 KiB a Linux pipe holds by default. A write that waited for the reader would
    // never finish, and the start would hang.
    script = std::string(300'000, ' ');
    DesktopEngine& e = make(milliseconds(2000));
    EXPECT_TRUE(runTask(e.connectTunnel(ServerItem("s"), "s")));
    EXPECT_EQ(states.back(), "CONNECTED");
    runTask(e.disconnectTunnel());
    qunsetenv("FAKE_CORE_SCRIPT");
}

TEST_F(DesktopEngineTest, MissingCoreFailsBeforeAnyStatus) {
    DesktopEngine& e = make();
    // Removed after the engine was made, so the core is looked for at each connect. The failure
    // comes before "CONNECTING" is reported, and the list of states stays empty.
    QFile::remove(dir.filePath("core/xray"));
    const std::string path = QDir::toNativeSeparators(dir.filePath("core/xray")).toStdString();
    EXPECT_EQ(failureOf(e.connectTunnel(ServerItem("x"), "x")),
              "Exception: VPN core not found: " + path);
    EXPECT_TRUE(states.empty());
}

// A core that ends before its start line, or never prints it, is a failure that ends in
// "DISCONNECTED"; a line saying the adapter exists points at another VPN.
TEST_F(DesktopEngineTest, CoreThatDoesNotStartIsAFailure) {
    const std::string didNotStart = "Exception: VPN core did not start — open \"Logs\"";
    const std::string otherVpn =
        "Exception: another VPN is running (e.g. Happ in TUN mode). Turn it off and connect "
        "again";
    // `lastLog` is the closing line of the log. It gives the core's own exit code if it ended by
    // itself, and -1 if the engine had to stop it.
    struct Case {
        std::string script;
        std::string error;
        std::string lastLog;
    };
    // The second and the fourth case carry the text of an adapter that already exists, once in
    // English and once in Russian. Both lead to the message about another VPN, whether the core
    // exits or merely hangs.
    const Case cases[] = {
        {"err:failed to read config;exit:23", didNotStart, "--- ядро завершилось, код 23"},
        {"err:Cannot create a file when that file already exists.;exit:1", otherVpn,
         "--- ядро завершилось, код 1"},
        {"out:still thinking", didNotStart, "--- ядро завершилось, код -1"},
        {"out:адаптер уже существует", otherVpn, "--- ядро завершилось, код -1"},
    };
    for (const Case& c : cases) {
        script = c.script;
        states.clear();
        // A core that prints no start line is given up after 400 ms; two of the cases run into
        // this limit.
        DesktopEngine& e = make(milliseconds(400));
        EXPECT_EQ(failureOf(e.connectTunnel(ServerItem("s"), "s")), c.error) << c.script;
        EXPECT_EQ(states, (std::vector<std::string>{"CONNECTING", "DISCONNECTED"})) << c.script;
        const std::string logs = e.logs();
        // Takes the text after the last line break. Should there be none, rfind gives npos, adding
        // 1 makes 0, and the whole log is compared.
        EXPECT_EQ(logs.substr(logs.rfind('\n') + 1), c.lastLog) << c.script;
        EXPECT_TRUE(processGone(corePid())) << c.script;
    }
}

TEST_F(DesktopEngineTest, DisconnectDuringStartEndsTheAttemptQuietly) {
    script = "out:warming up";
    // The start may wait for 5 seconds, longer than the test waits anywhere, so it is the
    // disconnect that ends the attempt.
    DesktopEngine& e = make(milliseconds(5000));
    QCoro::Task<bool> connecting = e.connectTunnel(ServerItem("s"), "s");
    ASSERT_TRUE(within(2000, [this] { return corePid() > 0; }));
    runTask(e.disconnectTunnel());
    // An attempt the user took back is not a failure: the task returns true without throwing,
    // although "CONNECTED" was never reported. The result alone therefore does not prove a running
    // tunnel.
    EXPECT_TRUE(runTask(std::move(connecting)));
    EXPECT_EQ(states, (std::vector<std::string>{"CONNECTING", "DISCONNECTED"}));
}

TEST_F(DesktopEngineTest, DisconnectWithoutCoreDoesNothing) {
    DesktopEngine& e = make();
    runTask(e.disconnectTunnel());
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(flushes, 0);
}

TEST_F(DesktopEngineTest, CoreEndingByItselfDisconnects) {
    script = std::string("out:") + kStartLine + ";sleep:100;exit:0";
    DesktopEngine& e = make();
    EXPECT_TRUE(runTask(e.connectTunnel(ServerItem("s"), "s")));
    ASSERT_TRUE(within(3000, [this] { return states.back() == "DISCONNECTED"; }));
    EXPECT_EQ(states.front(), "CONNECTING");
    EXPECT_EQ(states[1], "CONNECTED");
    // The core's own end does not flush the DNS cache; a requested disconnect does, as the count
    // of 1 in the connect test shows.
    EXPECT_EQ(flushes, 0);
    // Nothing is left to stop.
    runTask(e.disconnectTunnel());
    EXPECT_EQ(states.back(), "DISCONNECTED");
    // The later disconnect finds no core and must not report the same end a second time.
    EXPECT_EQ(std::count(states.begin(), states.end(), "DISCONNECTED"), 1);
}

TEST_F(DesktopEngineTest, ConnectWhileConnectedReplacesTheCore) {
    script = std::string("out:") + kStartLine;
    DesktopEngine& e = make();
    EXPECT_TRUE(runTask(e.connectTunnel(ServerItem("a"), "a")));
    const qint64 first = corePid();
    states.clear();
    EXPECT_TRUE(runTask(e.connectTunnel(ServerItem("b"), "b")));
    // The old core's end is reported before the new start, so a listener sees two separate
    // connections and not one that jumps to another server.
    EXPECT_EQ(states, (std::vector<std::string>{"DISCONNECTED", "CONNECTING", "CONNECTED"}));
    EXPECT_TRUE(processGone(first));
    EXPECT_NE(corePid(), first);
    runTask(e.disconnectTunnel());
}

TEST_F(DesktopEngineTest, CoreThatCannotBeStartedEndsDisconnected) {
    QFile::remove(dir.filePath("core/xray"));
    QFile program(dir.filePath("core/xray"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("not a program");
    program.close();
    // The file exists but may not be executed. The check for a missing core passes, and the
    // failure comes only when the process is started, after "CONNECTING" was reported.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DesktopEngine& e = make();
    EXPECT_NE(failureOf(e.connectTunnel(ServerItem("s"), "s")), "no failure");
    EXPECT_EQ(states, (std::vector<std::string>{"CONNECTING", "DISCONNECTED"}));
}

// Writes the counters the fake core serves as its metrics document.
void serveCounters(const QString& file, std::int64_t up, std::int64_t down) {
    // The file is rewritten while the core runs. The "direct" outbound always shows 99 both ways,
    // so speeds that counted more than "proxy" would give themselves away.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QString(R"({"stats":{"outbound":{"proxy":{"uplink":%1,"downlink":%2},)"
                      R"("direct":{"uplink":99,"downlink":99}}}})")
                  .arg(up)
                  .arg(down)
                  .toUtf8());
}

TEST_F(DesktopEngineTest, TickerReportsSpeedsFromTheCoreCounters) {
    const QString counters = dir.filePath("counters.json");
    serveCounters(counters, 1000, 5000);
    // The core inherits its environment when it is started, so the path must be set before the
    // connect. The file's contents may change later.
    qputenv("FAKE_CORE_STATS", counters.toLocal8Bit());
    script = std::string("stats;out:") + kStartLine;
    DesktopEngine& e = make();
    ASSERT_TRUE(runTask(e.connectTunnel(ServerItem("s"), "s")));

    // Speeds are the change between two readings, never negative; the first reading counts
    // from 0. Readings may overlap under load, so any report since the change may carry it.
    std::size_t since = 0;
    auto sawSpeeds = [this, &since](std::int64_t up, std::int64_t down) {
        return within(3000, [&] {
            // Looks through every report since the last change instead of the newest one, because
            // a speed shows up in a single tick and is back to 0 in the next.
            for (std::size_t i = since; i < reports.size(); ++i) {
                if (reports[i].uploadSpeed == up && reports[i].downloadSpeed == down) {
                    return true;
                }
            }
            return false;
        });
    };
    auto change = [&](std::int64_t up, std::int64_t down) {
        // Noted before the counters change, so that a speed of the reading before cannot be taken
        // for the new one.
        since = reports.size();
        serveCounters(counters, up, down);
    };
    EXPECT_TRUE(sawSpeeds(1000, 5000));
    change(1400, 7000);
    // From 1000 to 1400 up is 400, and from 5000 to 7000 down is 2000.
    EXPECT_TRUE(sawSpeeds(400, 2000));
    change(100, 100);  // the core started counting anew: no negative speeds
    // Three further reports are enough to include readings of the lowered counters. All of them
    // must show 0.
    ASSERT_TRUE(within(3000, [&] { return reports.size() >= since + 3; }));
    for (std::size_t i = since; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].uploadSpeed, 0);
        EXPECT_EQ(reports[i].downloadSpeed, 0);
    }
    change(150, 300);
    // The low reading has become the new base: 150 - 100 is 50 up, and 300 - 100 is 200 down.
    EXPECT_TRUE(sawSpeeds(50, 200));
    EXPECT_EQ(reports.back().state, ConnectionState::Connected);
    EXPECT_TRUE(QRegularExpression("^00:00:0\\d$")
                    .match(QString::fromStdString(reports.back().duration))
                    .hasMatch())
        << reports.back().duration;
    runTask(e.disconnectTunnel());
    qunsetenv("FAKE_CORE_STATS");
}

// A reading still on its way when the connection ends must not report "CONNECTED" after
// "DISCONNECTED".
TEST_F(DesktopEngineTest, TickOfAnEndedConnectionStaysSilent) {
    const QString counters = dir.filePath("counters.json");
    serveCounters(counters, 1, 1);
    qputenv("FAKE_CORE_STATS", counters.toLocal8Bit());
    // The fake core holds back each answer, so a reading is still open when the disconnect comes.
    qputenv("FAKE_CORE_STATS_DELAY", "300");
    script = std::string("stats;out:") + kStartLine;
    DesktopEngine& e = make();
    ASSERT_TRUE(runTask(e.connectTunnel(ServerItem("s"), "s")));
    within(100, [] { return false; });  // a tick or two are waiting for their answer now
    runTask(e.disconnectTunnel());
    // Longer than the delay of the answers, so a late one would have had time to add its
    // "CONNECTED".
    within(500, [] { return false; });
    EXPECT_EQ(states.back(), "DISCONNECTED");
    qunsetenv("FAKE_CORE_STATS");
    qunsetenv("FAKE_CORE_STATS_DELAY");
}

// The id and the public key both contain "secret", so the test can search the whole log for that
// one word.
const char* const kVlessServer =
    R"({"outbounds":[{"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"a.example",)"
    R"("port":443,"users":[{"id":"secret-uuid","flow":"xtls-rprx-vision"}]}]},)"
    R"("streamSettings":{"network":"ws","security":"reality",)"
    R"("realitySettings":{"publicKey":"secret-key","shortId":"ab12"}}}],"dns":{"servers":["1.1.1.1"]}})";

TEST_F(DesktopEngineTest, PingMeasuresThroughTheProbeProxyAndLogsMasked) {
    probeScript = "out:invalid UUID: secret-uuid;proxy";  // the core quotes a credential
    DesktopEngine& e = make();
    const std::int64_t ms = runTask(e.ping(ServerItem("Oslo", std::nullopt, kVlessServer)));
    EXPECT_GE(ms, 0);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[ping Oslo] outbound=vless tag=proxy net=ws sec=reality");
    // The credential is replaced by "***", while fields that help to find a mistake, such as the
    // flow and the DNS servers, stay readable.
    EXPECT_NE(lines[1].find(R"("id":"***")"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(R"("flow":"xtls-rprx-vision")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("dns":{"servers":["1.1.1.1"]})"), std::string::npos);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    // The core's own output is masked as well. Hiding the values in the logged configuration alone
    // would not be enough when the core quotes one of them.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[ping Oslo] invalid UUID: ***"), lines.end());
    EXPECT_EQ(lines.back(), "[ping Oslo] " + std::to_string(ms) + " мс");
    EXPECT_TRUE(within(2000, [this] { return probeCoresLeft() == 0; }));
    EXPECT_TRUE(states.empty()) << "a probe never touches the connection status";
}

// Every failure of a probe gives -1 and one "ошибка: " line; its core never stays behind.
TEST_F(DesktopEngineTest, PingFailuresGiveMinusOne) {
    // `lastLines` is compared with the end of the log only, so a case needs to name just the lines
    // that matter to it.
    struct Case {
        std::string script;
        std::string url;
        std::vector<std::string> lastLines;
    };
    // The cases go through the stages of a probe: the core exits, does not open its port, gets no
    // answer, or gets an HTTP error. In the last one the fallback URL is tried too, and it hangs
    // until the limit.
    const Case cases[] = {
        {"err:bad config;exit:23",
         "",
         {"[ping s] bad config", "[ping s] ядро вышло, код 23",
          "[ping s] ошибка: Exception: core did not start (config error?)"}},
        {"exit:1", "", {"[ping s] ошибка: Exception: core did not start (config error?)"}},
        {"sleep:5000", "", {"[ping s] ошибка: Exception: core did not open the port in time"}},
        {"proxy", "http://primary.test/hang", {"[ping s] ошибка: Exception: no response"}},
        {"proxy",
         "http://primary.test/status/500",
         {"[ping s] http://primary.test/status/500: Exception: HTTP 500 — пробую запасной адрес",
          "[ping s] ошибка: Exception: no response"}},
    };
    // Set before the loop because make() copies both values. With 600 ms for a probe, even the
    // core that sleeps for 5 seconds stays below the 2 seconds checked.
    probeLimit = milliseconds(600);
    fallbackUrl = "http://fallback.test/hang";
    for (const Case& c : cases) {
        probeScript = c.script;
        pingUrl = c.url;
        DesktopEngine& e = make();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runTask(e.ping(ServerItem("s", std::nullopt, "{}"))), -1) << c.script;
        EXPECT_LT(clock.elapsed(), 2000) << c.script;
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), c.lastLines.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.lastLines.size()),
                                           lines.end()),
                  c.lastLines)
            << c.script;
        EXPECT_TRUE(within(2000, [this] { return probeCoresLeft() == 0; })) << c.script;
    }
}

// A probe core that ends before its port opens (its port taken in the moment between choosing
// and binding it) gets one more try with a new port; a second early end is the failure.
TEST_F(DesktopEngineTest, ACoreThatEndsBeforeItsPortOpensIsTriedOnceMore) {
    const std::string retry =
        "[ping s] ядро завершилось до начала: ещё одна попытка с другим портом";
    // One failing script for the first core; the second finds the queue empty and runs "proxy", so
    // the ping succeeds.
    nextProbeScripts = {"err:cannot listen;exit:91"};
    DesktopEngine& e = make();
    EXPECT_GE(runTask(e.ping(ServerItem("s", std::nullopt, "{}"))), 0);
    std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), retry), 1);

    // Now both tries end early. The new engine starts with an empty log, so a count of 1 means one
    // retry in this ping and not a second one.
    probeScript = "exit:91";
    DesktopEngine& again = make();
    EXPECT_EQ(runTask(again.ping(ServerItem("s", std::nullopt, "{}"))), -1);
    lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), retry), 1);
    EXPECT_TRUE(within(2000, [this] { return probeCoresLeft() == 0; }));
}

TEST_F(DesktopEngineTest, PingFallsBackOnceWhenThePrimaryFailsEarly) {
    // A 404 is an early failure that leaves time for the fallback, which answers here. The result
    // is a measured time, and the log names the URL that failed.
    pingUrl = "http://custom.test/status/404";
    DesktopEngine& e = make();
    EXPECT_GE(runTask(e.ping(ServerItem("s", std::nullopt, "{}"))), 0);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[ping s] http://custom.test/status/404: Exception: HTTP 404 — пробую "
                         "запасной адрес"),
              1);
}

// A stored default check URL is the engine's own: the URL the engine was given is used, the
// stored public one never. A URL the user chose is kept.
TEST_F(DesktopEngineTest, TheStoredDefaultCheckUrlGivesWayToTheGivenOne) {
    // The primary fails with a status and the fallback hangs, so every ping gives -1. The point is
    // the log line, which names the URL that was really asked.
    primaryUrl = "http://primary.test/status/500";
    fallbackUrl = "http://fallback.test/hang";
    probeLimit = milliseconds(600);
    // An empty setting is treated like the stored default: in both cases the engine asks its own
    // primary URL.
    for (const std::string& stored : {AppSettings::defaultPingUrl(), std::string()}) {
        pingUrl = stored;
        DesktopEngine& e = make();
        EXPECT_EQ(runTask(e.ping(ServerItem("s", std::nullopt, "{}"))), -1);
        const std::vector<std::string> lines = logLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "[ping s] http://primary.test/status/500: Exception: HTTP 500 — "
                            "пробую запасной адрес"),
                  lines.end())
            << stored;
    }
    pingUrl = "http://custom.test/status/404";
    DesktopEngine& e = make();
    EXPECT_EQ(runTask(e.ping(ServerItem("s", std::nullopt, "{}"))), -1);
    const std::vector<std::string> lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[ping s] http://custom.test/status/404: Exception: HTTP 404 — пробую "
                        "запасной адрес"),
              lines.end());
}

TEST(DesktopEngineOptions, OneInjectedCheckUrlStandsForBoth) {
    qputenv("ZELVAN_CHECK_URL", "http://127.0.0.1:9/one");
    // Cleared first, because a value from outside would hide that the primary URL is used for
    // both.
    qunsetenv("ZELVAN_FALLBACK_CHECK_URL");
    DesktopEngine::Options options = DesktopEngine::optionsFromEnvironment();
    EXPECT_EQ(options.primaryCheckUrl, "http://127.0.0.1:9/one");
    EXPECT_EQ(options.fallbackCheckUrl, "http://127.0.0.1:9/one");

    qputenv("ZELVAN_FALLBACK_CHECK_URL", "http://127.0.0.1:9/two");
    options = DesktopEngine::optionsFromEnvironment();
    EXPECT_EQ(options.primaryCheckUrl, "http://127.0.0.1:9/one");
    EXPECT_EQ(options.fallbackCheckUrl, "http://127.0.0.1:9/two");
    qunsetenv("ZELVAN_CHECK_URL");
    qunsetenv("ZELVAN_FALLBACK_CHECK_URL");
}

TEST_F(DesktopEngineTest, PingWithoutCoreOrConfigurationIsMinusOne) {
    DesktopEngine& e = make();
    // An item made from a name alone has no link and no JSON, so the configuration builder throws.
    // ping turns that into -1 and a log line and does not let the exception out.
    EXPECT_EQ(runTask(e.ping(ServerItem("s"))), -1);
    EXPECT_EQ(logLines().back(), "[ping s] ошибка: Exception: no link and no JSON");
    EXPECT_TRUE(within(2000, [this] { return probeCoresLeft() == 0; }));

    // Without the core file the ping ends with a line of its own that gives the path, and not with
    // the general error line.
    QFile::remove(dir.filePath("core/xray"));
    EXPECT_EQ(runTask(e.ping(ServerItem("s", std::nullopt, "{}"))), -1);
    EXPECT_EQ(
        logLines().back(),
        "[ping s] нет ядра: " + QDir::toNativeSeparators(dir.filePath("core/xray")).toStdString());
}

TEST_F(DesktopEngineTest, CancelPingsEndsEveryProbe) {
    pingUrl = "http://primary.test/hang";
    // Far above the 2 seconds checked below, so the probes can only end that early because they
    // were cancelled.
    probeLimit = milliseconds(8000);
    DesktopEngine& e = make();
    std::vector<std::int64_t> results;
    // The lambda takes the engine and the results as parameters and captures nothing. Its
    // temporary closure is gone while the coroutine still runs; parameters are kept in the
    // coroutine's frame, captures would not be.
    for (int i = 0; i < 3; ++i) {
        detach(
            [](DesktopEngine& engine, std::vector<std::int64_t>& out) -> QCoro::Task<> {
                out.push_back(co_await engine.ping(ServerItem("s", std::nullopt, kVlessServer)));
            }(e, results),
            "ping: ");
    }
    // Waits until each of the three probes has logged its first line, so that none begins after
    // the cancel and escapes it.
    ASSERT_TRUE(within(3000, [this] {
        const std::vector<std::string> lines = logLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                   return line.find("[ping s] outbound=") == 0;
               }) == 3;
    }));
    within(200, [] { return false; });  // the requests are under way
    QElapsedTimer clock;
    clock.start();
    e.cancelPings();
    ASSERT_TRUE(within(3000, [&results] { return results.size() == 3; }));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(results, (std::vector<std::int64_t>{-1, -1, -1}));
    EXPECT_TRUE(within(2000, [this] { return probeCoresLeft() == 0; }));
}

TEST_F(DesktopEngineTest, LogKeepsTheLast400LinesAndWritesTheFile) {
    DesktopEngine& e = make();
    // One line more than the memory keeps: the first is dropped, and 400 lines have 399 breaks
    // between them. The file has no such limit, so it holds all 401 and an empty last piece.
    for (int i = 1; i <= 401; ++i) {
        e.addLog("line " + std::to_string(i));
    }
    const std::string logs = e.logs();
    EXPECT_EQ(logs.substr(0, logs.find('\n')), "line 2");
    EXPECT_EQ(logs.substr(logs.rfind('\n') + 1), "line 401");
    EXPECT_EQ(std::count(logs.begin(), logs.end(), '\n'), 399);

    QFile file(dir.filePath("logs/core.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = file.readAll().split('\n');
    ASSERT_EQ(written.size(), 402);  // the last piece after the final line break is empty
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d line 1\\r$")
                    .match(QString::fromUtf8(written.front()))
                    .hasMatch())
        << written.front().toStdString();
}

TEST_F(DesktopEngineTest, UnwritableLogFolderLeavesTheMemoryLog) {
    // A plain file stands where the folder is needed. Creating the folder then fails for any user,
    // which taking away permissions would not ensure.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaced before make(), which hands the pointer to the engine.
    logFile = std::make_shared<CoreLogFile>(dir.filePath("blocked/logs/core.log"));
    DesktopEngine& e = make();
    e.addLog("one");
    EXPECT_TRUE(logFile->failed());
    QFile::remove(dir.filePath("blocked"));
    e.addLog("two");  // the folder could be made now, but the file is not tried again
    EXPECT_FALSE(QFile::exists(dir.filePath("blocked/logs/core.log")));
    EXPECT_EQ(e.logs(), "one\ntwo");
}

TEST_F(DesktopEngineTest, CoreVersionIsTheFirstLineOrEmpty) {
    DesktopEngine& e = make();
    // The blanks around the first line are removed and the second line is left out.
    qputenv("FAKE_CORE_VERSION", "  Xray 9.9.9 (fake) Custom  \nA unified platform");
    EXPECT_EQ(runTask(e.coreVersion()), "Xray 9.9.9 (fake) Custom");
    qunsetenv("FAKE_CORE_VERSION");
    QFile::remove(dir.filePath("core/xray"));
    // A missing core gives an empty version and no exception.
    EXPECT_EQ(runTask(e.coreVersion()), "");
}

}  // namespace
}  // namespace zelvan
