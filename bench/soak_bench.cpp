// The engine over a long run, with the fake core of the tests standing in for the core:
//
//   bench_soak [--cycles N] [--probes N] [--parallel N]
//
// N connect/disconnect cycles (default 1,000), then N latency probes (default 10,000, that many
// at a time, default 8), through the real desktop engine, the real configuration builder and the
// real launcher. Prints open descriptors, resident memory and running cores at the start, along
// the way and at the end: all three should stay flat, and no core may be left. The probe cores
// answer the check URL themselves; nothing leaves the machine.
#include <dirent.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/config_builder.h"
#include "services/engine/core_log_file.h"
#include "services/engine/desktop_engine.h"

namespace {

using zelvan::DesktopEngine;

constexpr char kCheckUrl[] = "http://127.0.0.1:9/generate_204";
constexpr char kLink[] =
    "vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6b@127.0.0.1:9?type=tcp&security=none#Soak";

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count - 1;  // the listing's own
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Children of this process that still run (a zombie has ended).
int runningChildren() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    if (DIR* dir = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(dir)) {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string pid, name, state, parent;
            if (stat >> pid >> name >> state >> parent && parent == self && state != "Z") {
                ++count;
            }
        }
        ::closedir(dir);
    }
    return count;
}

void report(const char* when) {
    std::printf("%-22s descriptors %4d   RSS %7.1f MiB   cores running %d\n", when,
                openDescriptors(), residentMiB(), runningChildren());
    std::fflush(stdout);
}

int option(int argc, char** argv, const std::string& name, int fallback) {
    for (int at = 1; at + 1 < argc; ++at) {
        if (argv[at] == name) {
            return std::atoi(argv[at + 1]);
        }
    }
    return fallback;
}

QCoro::Task<int> probeBatch(DesktopEngine& engine, int count) {
    std::vector<QCoro::Task<std::int64_t>> running;
    running.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        running.push_back(engine.ping(zelvan::ServerItem("Soak", std::string(kLink))));
    }
    int answered = 0;
    for (QCoro::Task<std::int64_t>& probe : running) {
        answered += co_await probe >= 0 ? 1 : 0;
    }
    co_return answered;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = option(argc, argv, "--cycles", 1000);
    const int probes = option(argc, argv, "--probes", 10000);
    const int parallel = option(argc, argv, "--parallel", 8);
    if (cycles < 0 || probes < 0 || parallel < 1) {
        std::fprintf(stderr, "usage: bench_soak [--cycles N] [--probes N] [--parallel N]\n");
        return 2;
    }
    qunsetenv("FAKE_CORE_SCRIPT");  // each configuration carries its own
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QDir root(work.path());
    root.mkpath("core");
    if (!QFile::link(QStringLiteral(FAKE_CORE_PATH), root.filePath("core/xray"))) {
        std::fprintf(stderr, "bench_soak: cannot link the fake core\n");
        return 1;
    }

    DesktopEngine::Options options;
    options.coreDir = root.filePath("core");
    options.logFile = std::make_shared<zelvan::CoreLogFile>(root.filePath("logs/core.log"));
    options.flushDns = [] {};
    options.primaryCheckUrl = kCheckUrl;
    options.fallbackCheckUrl = kCheckUrl;
    // The builder's own probe configuration, and the fake core's part: answer as the proxy.
    options.probeConfig = [](const zelvan::ServerItem& server, const zelvan::AppSettings& settings,
                             int port) {
        std::string config = zelvan::ConfigBuilder::forProbe(server, port, settings);
        config.insert(config.size() - 1, R"(,"fakeCoreScript":"stdin;proxy")");
        return config;
    };
    DesktopEngine engine([](const zelvan::CoreStatus&) {},
                         [] {
                             zelvan::AppSettings settings;
                             settings.pingUrl = kCheckUrl;
                             return settings;
                         },
                         options);

    report("start");
    QElapsedTimer clock;
    clock.start();
    int connected = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        connected += QCoro::waitFor(engine.connectTunnel(
                         zelvan::ServerItem("Soak", std::string(kLink)), "Soak"))
                         ? 1
                         : 0;
        QCoro::waitFor(engine.disconnectTunnel());
        if (cycle % (cycles >= 4 ? cycles / 4 : 1) == 0) {
            report(("after " + std::to_string(cycle) + " cycles").c_str());
        }
    }
    std::printf("cycles: %d of %d connected, %.1f ms each\n", connected, cycles,
                cycles > 0 ? static_cast<double>(clock.elapsed()) / cycles : 0.0);

    clock.restart();
    int answered = 0;
    for (int done = 0; done < probes;) {
        const int batch = std::min(parallel, probes - done);
        answered += QCoro::waitFor(probeBatch(engine, batch));
        done += batch;
        if (done % (probes >= 4 ? probes / 4 : 1) < batch) {
            report(("after " + std::to_string(done) + " probes").c_str());
        }
    }
    std::printf("probes: %d of %d answered, %.1f ms each\n", answered, probes,
                probes > 0 ? static_cast<double>(clock.elapsed()) / probes : 0.0);
    QCoreApplication::processEvents();
    report("end");
    // Why probes went unanswered, from the log (the first few).
    QFile log(root.filePath("logs/core.log"));
    if (answered < probes && log.open(QIODevice::ReadOnly)) {
        int shown = 0;
        while (!log.atEnd() && shown < 5) {
            const QByteArray line = log.readLine();
            if (line.contains("ошибка: ")) {
                std::printf("unanswered: %s", line.constData());
                ++shown;
            }
        }
    }
    return runningChildren() == 0 ? 0 : 1;
}
