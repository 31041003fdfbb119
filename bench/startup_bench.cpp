// Start-up to the first frame and idle memory of zelvan, against a bare Qt Quick Controls window
// (bench_bare_window). Both run as child processes on the same platform, in alternating rounds,
// under Xvfb with OpenGL (llvmpipe) as tools/screenshot.sh draws; without a display the program
// restarts itself under xvfb-run.
//
//   bench_startup [--rounds N] [--settle MS] [--zelvan PATH] [--bare PATH] [--large N]
//
// With --large N, zelvan also starts over N stored servers (subscriptions of 100), and its first
// frame is compared with the usual data's: the list is built after the first frame, so a long
// one must not delay it (budget 1.2x).
//
// Each program prints "first-frame <steady-clock ns>" at its first swapped frame when
// ZELVAN_REPORT_FIRST_FRAME=1; start-up is that moment less the moment this program started it.
// Memory (RSS, PSS) is read from /proc/<pid>/smaps_rollup --settle ms after the first frame.
// zelvan runs over a fresh data folder with a few subscriptions whose refreshes go to a closed
// port on loopback, and an empty core folder, so no core runs and nothing leaves the machine.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/app_settings.h"
#include "models/subscription.h"
#include "sample_links.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBudget = 1.5;
constexpr double kLargeBudget = 1.2;
constexpr char kXvfbServerArgs[] = "-screen 0 1280x1024x24 +extension GLX";

struct Options {
    int rounds = 5;
    int settleMs = 3000;
    QString zelvan = QStringLiteral(ZELVAN_PROGRAM_PATH);
    QString bare = QStringLiteral(BARE_WINDOW_PATH);
    int large = 0;
};

struct Sample {
    double firstFrameMs = 0;
    double rssMiB = 0;
    double pssMiB = 0;
};

struct Series {
    const char* name;
    std::vector<Sample> samples;
};

[[noreturn]] void fail(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "bench_startup: %s\n", text.c_str());
    std::exit(1);
}

std::optional<Options> parseArguments(const QStringList& args) {
    Options options;
    for (qsizetype at = 1; at < args.size(); ++at) {
        const QString& arg = args[at];
        if (at + 1 >= args.size()) {
            return std::nullopt;
        }
        const QString value = args[++at];
        if (arg == "--rounds") {
            options.rounds = value.toInt();
        } else if (arg == "--settle") {
            options.settleMs = value.toInt();
        } else if (arg == "--zelvan") {
            options.zelvan = value;
        } else if (arg == "--bare") {
            options.bare = value;
        } else if (arg == "--large") {
            options.large = value.toInt();
        } else {
            return std::nullopt;
        }
    }
    if (options.rounds < 1 || options.settleMs < 0 || options.large < 0) {
        return std::nullopt;
    }
    return options;
}

// The same X server and GL for both programs, and for every round.
void restartUnderXvfb(int argc, char** argv) {
    std::vector<std::string> words = {"xvfb-run", "-a", "-s", kXvfbServerArgs};
    words.insert(words.end(), argv, argv + argc);
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    execvp("xvfb-run", pointers.data());
    fail("no display, and xvfb-run could not be started");
}

// A loopback port nothing listens on: refreshes and connectivity checks are refused at once.
quint16 closedLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        fail("no free loopback port");
    }
    return server.serverPort();
}

// A user's usual data: four sellers' subscriptions of 30 servers and a few keys of their own.
// With `large`, instead that many servers in sellers' subscriptions of 100.
void seedDataFolder(const QString& folder, quint16 closedPort, int large = 0) {
    std::vector<zelvan::Subscription> subscriptions;
    const int count = large > 0 ? (large + 99) / 100 : 5;
    for (int s = 0; s < count; ++s) {
        zelvan::Subscription sub;
        const bool local = large == 0 && s == 4;
        sub.id = "benchsub" + std::to_string(s);
        sub.url =
            local ? ""
                  : "http://127.0.0.1:" + std::to_string(closedPort) + "/sub/" + std::to_string(s);
        sub.name = local ? "My keys" : "Seller " + std::to_string(s + 1);
        sub.total = local ? 0 : 100LL << 30;
        sub.download = local ? 0 : 12LL << 30;
        const int servers = large > 0 ? std::min(100, large - s * 100) : local ? 5 : 30;
        for (int i = 0; i < servers; ++i) {
            zelvan::ServerItem server("Server " + std::to_string(s) + "-" + std::to_string(i),
                                      zelvan::bench::sampleLink(s, i));
            server.ping = zelvan::Ping::measured(40 + (i * 37) % 300);
            sub.servers.push_back(std::move(server));
        }
        subscriptions.push_back(std::move(sub));
    }
    zelvan::AppSettings settings;
    settings.language = "en";

    zelvan::SecureStore store(folder.toStdString());
    store.writeNow(zelvan::store_keys::kSettings, settings.encode());
    store.writeNow(zelvan::store_keys::kOnboarded, "1");
    store.writeNow(zelvan::store_keys::kSubscriptions,
                   zelvan::Subscription::encodeList(subscriptions));
    store.writeNow(zelvan::store_keys::kSelected, "benchsub0|0");
}

// Rss and Pss of a running process, in MiB; nothing when they cannot be read.
std::optional<std::pair<double, double>> readMemory(qint64 pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    double rssKiB = -1;
    double pssKiB = -1;
    std::string line;
    while (std::getline(rollup, line)) {  // "Rss:   123456 kB", after a heading line
        std::istringstream fields(line);
        std::string key;
        double kiB = 0;
        if (!(fields >> key >> kiB)) {
            continue;
        }
        if (key == "Rss:") {
            rssKiB = kiB;
        } else if (key == "Pss:") {
            pssKiB = kiB;
        }
    }
    if (rssKiB < 0 || pssKiB < 0) {
        return std::nullopt;
    }
    return std::pair(rssKiB / 1024.0, pssKiB / 1024.0);
}

std::string tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().right(2000).toStdString();
}

// Starts the program, waits for its first frame, lets it settle, reads its memory, ends it.
Sample measure(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QString& logPrefix, int settleMs) {
    const QString outPath = logPrefix + ".out";
    const QString errPath = logPrefix + ".err";
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(outPath);
    process.setStandardErrorFile(errPath);

    const Clock::time_point started = Clock::now();
    process.start();
    if (!process.waitForStarted(10'000)) {
        fail("cannot start " + program.toStdString() + ": " + process.errorString().toStdString());
    }
    auto ended = [&](const char* when) {
        fail(program.toStdString() + " ended " + when + " (exit " +
             std::to_string(process.exitCode()) + "); its errors:\n" + tail(errPath));
    };

    std::optional<long long> frameNs;
    while (!frameNs) {
        // Also the poll interval: the time itself comes from the program's line.
        if (process.waitForFinished(2)) {
            ended("before its first frame");
        }
        if (Clock::now() - started > std::chrono::seconds(30)) {
            process.kill();
            process.waitForFinished();
            fail(program.toStdString() +
                 " printed no \"first-frame\" line within 30 s: does it report its first frame "
                 "when ZELVAN_REPORT_FIRST_FRAME=1?");
        }
        QFile out(outPath);
        if (out.open(QIODevice::ReadOnly)) {
            std::istringstream lines(out.readAll().toStdString());
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("first-frame ", 0) == 0) {
                    frameNs = std::atoll(line.c_str() + 12);
                }
            }
        }
    }

    if (process.waitForFinished(settleMs)) {
        ended("while idle");
    }
    const std::optional<std::pair<double, double>> memory = readMemory(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    if (!memory) {
        fail("cannot read the memory of " + program.toStdString() + " from /proc");
    }

    const long long startedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    Sample sample;
    sample.firstFrameMs = static_cast<double>(*frameNs - startedNs) / 1e6;
    sample.rssMiB = memory->first;
    sample.pssMiB = memory->second;
    if (sample.firstFrameMs <= 0) {
        fail("the first-frame time is not on this machine's steady clock");
    }
    return sample;
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Figure {
    double median;
    double low;
    double high;
};

Figure figure(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        values.push_back(sample.*field);
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

void printSample(int round, const char* name, const Sample& s) {
    const std::string label = round == 0 ? "warm-up" : std::to_string(round);
    std::printf("%-8s %-7s first frame %7.1f ms   RSS %6.1f MiB   PSS %6.1f MiB\n", label.c_str(),
                name, s.firstFrameMs, s.rssMiB, s.pssMiB);
}

// Prints one figure of both programs; true when zelvan stays within the budget.
// A budget of 0: the figure is shown, not judged.
bool printComparison(const char* label, const char* unit, const Series& bare, const Series& zelvan,
                     double Sample::*field, double budget = kBudget) {
    const Figure b = figure(bare.samples, field);
    const Figure z = figure(zelvan.samples, field);
    const double ratio = z.median / b.median;
    const bool pass = budget <= 0 || ratio <= budget;
    auto cell = [unit](const Figure& f) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f %s (%.1f-%.1f)", f.median, unit, f.low, f.high);
        return std::string(text);
    };
    std::printf("%-12s %-28s %-28s %5.2fx  %s\n", label, cell(b).c_str(), cell(z).c_str(), ratio,
                budget <= 0 ? ""
                : pass      ? "PASS"
                            : "OVER");
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        restartUnderXvfb(argc, argv);
    }
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseArguments(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr,
                     "Usage: bench_startup [--rounds N] [--settle MS] [--zelvan PATH] "
                     "[--bare PATH] [--large N]\n");
        return 2;
    }

    QTemporaryDir work;  // private to the user: also the runtime folder of the children
    if (!work.isValid()) {
        fail("no temporary folder");
    }
    const QDir root(work.path());
    root.mkpath("core");  // empty: zelvan finds no core to run
    const quint16 closedPort = closedLoopbackPort();
    const QString closedUrl = QString("http://127.0.0.1:%1/generate_204").arg(closedPort);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZELVAN_REPORT_FIRST_FRAME", "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    environment.remove("QT_QUICK_BACKEND");
    environment.remove("QT_QUICK_CONTROLS_STYLE");
    environment.insert("XDG_RUNTIME_DIR", root.path());
    environment.insert("ZELVAN_CORE_DIR", root.filePath("core"));
    environment.insert("ZELVAN_CHECK_URL", closedUrl);
    environment.insert("ZELVAN_FALLBACK_CHECK_URL", closedUrl);
    if (!environment.contains("DBUS_SESSION_BUS_ADDRESS")) {
        // A bus that is not there, rather than one started for the run that outlives it.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
    }

    Series bare{"bare", {}};
    Series zelvan{"zelvan", {}};
    Series large{"large", {}};
    int runs = 0;
    auto run = [&](Series& series, int round) {
        const QString prefix = root.filePath(QString("%1-%2").arg(series.name).arg(++runs));
        Sample sample;
        if (&series != &bare) {
            const QString data = prefix + "-data";
            seedDataFolder(data, closedPort, &series == &large ? options->large : 0);
            sample = measure(options->zelvan, {"--data-dir", data}, environment, prefix,
                             options->settleMs);
        } else {
            sample = measure(options->bare, {}, environment, prefix, options->settleMs);
        }
        printSample(round, series.name, sample);
        if (round > 0) {
            series.samples.push_back(sample);
        }
    };

    std::printf(
        "bench_startup: %d rounds each after a warm-up, settle %d ms, DISPLAY=%s, load %s\n"
        "round    program\n",
        options->rounds, options->settleMs, qgetenv("DISPLAY").constData(), loadAverage().c_str());
    run(bare, 0);  // round 0 warms the file cache and is not counted
    run(zelvan, 0);
    if (options->large > 0) {
        run(large, 0);
    }
    for (int round = 1; round <= options->rounds; ++round) {
        // Alternate which goes first, so neither always follows the other.
        if (round % 2 == 1) {
            run(bare, round);
            run(zelvan, round);
        } else {
            run(zelvan, round);
            run(bare, round);
        }
        if (options->large > 0) {
            run(large, round);
        }
    }

    std::printf("\n%-12s %-28s %-28s %-6s  budget %.1fx\n", "median", "bare window (range)",
                "zelvan (range)", "ratio", kBudget);
    bool pass = printComparison("first frame", "ms", bare, zelvan, &Sample::firstFrameMs);
    pass = printComparison("idle RSS", "MiB", bare, zelvan, &Sample::rssMiB) && pass;
    pass = printComparison("idle PSS", "MiB", bare, zelvan, &Sample::pssMiB) && pass;
    if (options->large > 0) {
        std::printf("\n%-12s %-28s %-28s %-6s  budget %.1fx\n", "median", "zelvan (range)",
                    ("zelvan, " + std::to_string(options->large) + " servers").c_str(), "ratio",
                    kLargeBudget);
        pass = printComparison("first frame", "ms", zelvan, large, &Sample::firstFrameMs,
                               kLargeBudget) &&
               pass;
        pass = printComparison("idle RSS", "MiB", zelvan, large, &Sample::rssMiB, 0) && pass;
    }
    std::printf("load at the end %s\n", loadAverage().c_str());
    return pass ? 0 : 1;
}
