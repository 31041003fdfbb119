// What the application's own load does to a probe, and what starting a core costs the
// application.
//
// 1. Latency under load: the fake core acts as a probe core whose proxy answers at once; the
//    engine probes it with the application's thread idle, then with that thread kept busy (a 0 ms
//    timer doing 5 ms of work per turn, as a list of thousands of rows being rebuilt does). The
//    probe's figures must stay within 2 ms of each other. For contrast, the same GET timed on the
//    application's thread.
// 2. Starting cores from a large process: 50 cores started from a process that has 150 MB
//    allocated and touched, by fork and exec (QProcess with a child modifier), by that plus a
//    forked guard per core (how cores were contained before), and by the engine's spawn; then the
//    process rewrites its 150 MB while the cores run. Minor page faults, time and resident memory
//    of this process.
//
// 3. A measuring run: SERVERS probes in six lanes (as the scheduler's six slots), each core
//    opening its proxy 19 ms after it starts, as the real one does. Wall time with the engine's
//    own wait for the port, against the same run polling the port every millisecond (the floor).
//
//   bench_probe_load [ROUNDS]          parts 1 and 2 (loopback only)
//   bench_probe_load run [SERVERS]     part 3 (500 servers unless given)
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/process_spawn.h"
#include "services/engine/core_log_file.h"
#include "services/engine/desktop_engine.h"
#include "support/run_task.h"
#include "support/within.h"

namespace {

using namespace zelvan;
using Clock = std::chrono::steady_clock;

// Never looked up: the fake core answers every GET itself.
constexpr const char* kCheckUrl = "http://127.0.0.1/generate_204";
constexpr int kCores = 50;
constexpr std::size_t kBallast = 150u << 20;

struct Summary {
    double median;
    double mean;
    double p90;
};

Summary summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    return {values[values.size() / 2], mean, values[values.size() * 9 / 10]};
}

void printRow(const char* label, const Summary& s) {
    std::printf("  %-44s median %6.2f  mean %6.2f  p90 %6.2f ms\n", label, s.median, s.mean, s.p90);
}

// Keeps the application's thread busy: every turn of the event loop spends 5 ms computing.
class Load {
public:
    Load() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            const auto until = Clock::now() + std::chrono::milliseconds(5);
            volatile std::uint64_t sink = 0;
            while (Clock::now() < until) {
                sink = sink + 1;
            }
        });
    }
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
};

std::vector<double> probe(DesktopEngine& engine, int rounds) {
    std::vector<double> values;
    for (int i = 0; i < rounds; ++i) {
        const std::int64_t ms =
            testing::runTask(engine.ping(ServerItem("bench", std::nullopt, "{}")));
        if (ms < 0) {
            std::fprintf(stderr, "probe failed:\n%s\n", engine.logs().c_str());
            std::exit(1);
        }
        values.push_back(static_cast<double>(ms));
    }
    return values;
}

// The GET timed on this thread, through a fake core's proxy, as the probe once was.
std::vector<double> timeOnThisThread(quint16 proxyPort, int rounds) {
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxyPort));
    std::vector<double> values;
    for (int i = 0; i < rounds + 1; ++i) {  // the first one warms the connection up
        QElapsedTimer stopwatch;
        stopwatch.start();
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(QUrl(kCheckUrl))));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (i > 0) {
            values.push_back(static_cast<double>(stopwatch.nsecsElapsed()) / 1e6);
        }
    }
    return values;
}

void latencyUnderLoad(int rounds) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("core");
    QFile::link(ZELVAN_FAKE_CORE_PATH, dir.filePath("core/xray"));
    AppSettings settings;
    settings.pingUrl = kCheckUrl;
    DesktopEngine::Options options;
    options.coreDir = dir.filePath("core");
    options.logFile = std::make_shared<CoreLogFile>(dir.filePath("core.log"));
    options.primaryCheckUrl = kCheckUrl;
    options.fallbackCheckUrl = kCheckUrl;
    options.portRetry = std::chrono::milliseconds(5);
    options.probeConfig = [](const ServerItem&, const AppSettings&, int port) {
        const QJsonObject config{
            {"inbounds", QJsonArray{QJsonObject{{"port", port}, {"protocol", "http"}}}},
            {"fakeCoreScript", "proxy"}};
        return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
    };
    DesktopEngine engine([](const CoreStatus&) {}, [&] { return settings; }, options);
    Load load;

    std::printf("Probe of a core that answers at once, %d rounds each\n", rounds);
    const Summary idle = summarise(probe(engine, rounds));
    load.start();
    const Summary busy = summarise(probe(engine, rounds));
    load.stop();
    printRow("engine probe, idle thread", idle);
    printRow("engine probe, busy thread (5 ms per turn)", busy);
    std::printf("  difference of medians %.2f ms, of means %.2f ms\n", busy.median - idle.median,
                busy.mean - idle.mean);

    // The contrast: the same exchange timed on the busy thread.
    const int port = DesktopEngine::freePort();
    SpawnedProcess core;
    SpawnRequest request;
    request.program = ZELVAN_FAKE_CORE_PATH;
    request.environment = {{"FAKE_CORE_SCRIPT", "stdin;proxy"}};
    core.start(request);
    core.write(QJsonDocument(QJsonObject{{"inbounds", QJsonArray{QJsonObject{{"port", port}}}}})
                   .toJson(QJsonDocument::Compact));
    core.closeInput();
    testing::within(5000, [port] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        return probe.waitForConnected(100);
    });
    const Summary directIdle = summarise(timeOnThisThread(static_cast<quint16>(port), rounds));
    load.start();
    const Summary directBusy = summarise(timeOnThisThread(static_cast<quint16>(port), rounds));
    load.stop();
    printRow("timed on the application's thread, idle", directIdle);
    printRow("timed on the application's thread, busy", directBusy);
}

struct Usage {
    long minorFaults;
    long rssKb;
    double cpuMs;
};

Usage usage() {
    rusage self = {};
    ::getrusage(RUSAGE_SELF, &self);
    long rss = 0;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                rss = line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {self.ru_minflt, rss, ms(self.ru_utime) + ms(self.ru_stime)};
}

void touch(std::vector<char>& ballast, char value) {
    for (std::size_t i = 0; i < ballast.size(); i += 4096) {
        ballast[i] = value;
    }
}

enum class Way { Fork, ForkWithGuard, Spawn };

// Starts the cores one way, then rewrites the ballast while they run. Prints one row.
void startCores(Way way, std::vector<char>& ballast) {
    const char* const names[] = {"QProcess, fork + exec", "QProcess + forked guard (before)",
                                 "spawn through the launcher (now)"};
    // A core that costs nothing to start, so that the figures are this process's own.
    const QString program = "/bin/sleep";
    const QStringList arguments = {"600"};
    std::vector<std::unique_ptr<QProcess>> forked;
    std::vector<pid_t> guards;
    std::vector<std::unique_ptr<SpawnedProcess>> spawned;

    const Usage before = usage();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kCores; ++i) {
        if (way == Way::Spawn) {
            auto core = std::make_unique<SpawnedProcess>();
            QEventLoop loop;
            bool settled = false;
            const auto settle = [&settled, &loop] {
                settled = true;
                loop.quit();
            };
            QObject::connect(core.get(), &SpawnedProcess::started, &loop, settle);
            QObject::connect(core.get(), &SpawnedProcess::startFailed, &loop, settle);
            SpawnRequest request;
            request.program = program;
            request.arguments = arguments;
            core->start(request);
            core->closeInput();
            if (!settled) {
                loop.exec();
            }
            spawned.push_back(std::move(core));
            continue;
        }
        auto core = std::make_unique<QProcess>();
        // As the cores were started before: the parent-death signal set inside the child, which
        // makes QProcess fork a full copy of this process instead of using vfork.
        core->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        core->start(program, arguments);
        core->waitForStarted();
        core->closeWriteChannel();
        if (way == Way::ForkWithGuard) {
            // A guard that stays as long as the core, as a copy of this process.
            const pid_t guard = ::fork();
            if (guard == 0) {
                ::pause();
                ::_exit(0);
            }
            guards.push_back(guard);
        }
        forked.push_back(std::move(core));
    }
    const double startMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const Usage started = usage();
    clock.restart();
    touch(ballast, static_cast<char>(way) + 2);
    const double touchMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const Usage touched = usage();
    std::printf("  %-33s %8.1f ms %8.1f ms %8ld %8.1f ms %8ld %7ld\n", names[static_cast<int>(way)],
                startMs, started.cpuMs - before.cpuMs, started.minorFaults - before.minorFaults,
                touchMs, touched.minorFaults - started.minorFaults, touched.rssKb / 1024);

    for (const pid_t guard : guards) {
        ::kill(guard, SIGKILL);
        ::waitpid(guard, nullptr, 0);
    }
    for (auto& core : forked) {
        core->kill();
        core->waitForFinished(5000);
    }
    spawned.clear();
}

}  // namespace

QCoro::Task<> probeLane(DesktopEngine& engine, int count, int& failed) {
    for (int i = 0; i < count; ++i) {
        ServerItem server("bench", std::nullopt, "{}");
        QCoro::Task<std::int64_t> probing = engine.ping(std::move(server));
        const std::int64_t ms = co_await std::move(probing);
        failed += ms < 0 ? 1 : 0;
    }
}

// Milliseconds for `servers` probes in six lanes; `portRetry` empty: the engine's own.
double measuringRun(int servers, std::optional<std::chrono::milliseconds> portRetry) {
    constexpr int kLanes = 6;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("core");
    QFile::link(ZELVAN_FAKE_CORE_PATH, dir.filePath("core/xray"));
    AppSettings settings;
    settings.pingUrl = kCheckUrl;
    DesktopEngine::Options options;
    options.coreDir = dir.filePath("core");
    options.logFile = std::make_shared<CoreLogFile>(dir.filePath("core.log"));
    options.primaryCheckUrl = kCheckUrl;
    options.fallbackCheckUrl = kCheckUrl;
    if (portRetry) {
        options.portRetry = *portRetry;
    }
    options.probeConfig = [](const ServerItem&, const AppSettings&, int port) {
        const QJsonObject config{
            {"inbounds", QJsonArray{QJsonObject{{"port", port}, {"protocol", "http"}}}},
            {"fakeCoreScript", "sleep:19;proxy"}};
        return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
    };
    DesktopEngine engine([](const CoreStatus&) {}, [&] { return settings; }, options);
    int failed = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<QCoro::Task<>> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        lanes.push_back(
            probeLane(engine, servers / kLanes + (lane < servers % kLanes ? 1 : 0), failed));
    }
    for (QCoro::Task<>& lane : lanes) {
        testing::runTask(std::move(lane));
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (failed > 0) {
        std::fprintf(stderr, "%d probes failed:\n%s\n", failed, engine.logs().c_str());
        std::exit(1);
    }
    return ms;
}

void measuringRuns(int servers) {
    std::printf(
        "A measuring run over %d servers in six lanes, cores opening their port after "
        "19 ms\n",
        servers);
    const double own = measuringRun(servers, std::nullopt);
    const double floor = measuringRun(servers, std::chrono::milliseconds(1));
    std::printf("  engine's own wait %8.0f ms   1 ms poll %8.0f ms   ratio %.2f\n", own, floor,
                own / floor);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "run") == 0) {
        measuringRuns(argc > 2 ? std::atoi(argv[2]) : 500);
        return 0;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    latencyUnderLoad(rounds);

    std::vector<char> ballast(kBallast);
    touch(ballast, 1);
    std::printf("\n%d cores started from a process with %zu MB touched (RSS %ld MB)\n", kCores,
                kBallast >> 20, usage().rssKb / 1024);
    std::printf("  %-33s %11s %11s %8s %11s %8s %7s\n", "", "start", "our CPU", "faults", "rewrite",
                "faults", "RSS MB");
    for (const Way way : {Way::Fork, Way::ForkWithGuard, Way::Spawn}) {
        startCores(way, ballast);
    }
    return 0;
}
