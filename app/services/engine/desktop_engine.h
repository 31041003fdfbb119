#pragma once
// The engine of the desktop platforms: runs the core program beside the executable for the
// connection, reports its status, keeps its log and stops it again.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "build_config.h"
#include "services/engine/vpn_engine.h"

namespace zelvan {

class CoreLogFile;
class CoreProcess;
class ProbeWorker;

class DesktopEngine : public QObject, public VpnEngine {
    Q_OBJECT

public:
    // Builds a core configuration for a server; the port is the core's metrics listener.
    using ConfigSource =
        std::function<std::string(const ServerItem&, const AppSettings&, int statsPort)>;

    static constexpr std::chrono::milliseconds kStartWait{30'000};
    static constexpr std::chrono::milliseconds kStopWait{5'000};
    static constexpr std::chrono::milliseconds kTickInterval{1'000};
    static constexpr std::chrono::milliseconds kVersionWait{10'000};
    static constexpr std::chrono::milliseconds kMetricsTimeout{500};
    static constexpr std::size_t kLogLines = 400;
    static constexpr std::chrono::milliseconds kProbeLimit{7'000};
    static constexpr std::chrono::milliseconds kFallbackMinRemaining{2'000};
    // The pause between looks at a probe core's port. The core opens it some 20 ms after it
    // starts: a short pause finds it open soon after, each look costing one refused connection
    // on loopback.
    static constexpr std::chrono::milliseconds kPortRetry{5};
    // How long the looks go on: as long as 50 looks 100 ms apart.
    static constexpr std::chrono::milliseconds kPortLooking{50 * 100};

    struct Options {
        // The tunnel configuration of a connection; empty: the configuration builder's.
        ConfigSource tunConfig;
        // The configuration of a latency probe, whose port is its local HTTP proxy; empty: the
        // configuration builder's.
        ConfigSource probeConfig;
        // Answer 204 to a plain GET; the primary one unless the settings name another.
        std::string primaryCheckUrl = ZELVAN_PRIMARY_CHECK_URL;
        std::string fallbackCheckUrl = ZELVAN_FALLBACK_CHECK_URL;
        // Folder of the core program and its data files; empty: "core" beside the executable.
        QString coreDir;
        // Empty: the application's shared log file.
        std::shared_ptr<CoreLogFile> logFile;
        // Empties the system's DNS cache after a disconnect; empty: the platform's own way.
        std::function<void()> flushDns;
        // Points the system's resolver at the tunnel once it runs (true) and back after it
        // stopped (false); returns why it failed. Empty: the platform's own way.
        std::function<QCoro::Task<std::optional<std::string>>(bool on,
                                                              std::vector<std::string> servers)>
            tunnelDns;
        std::chrono::milliseconds startWait = kStartWait;
        std::chrono::milliseconds stopWait = kStopWait;
        std::chrono::milliseconds tickInterval = kTickInterval;
        std::chrono::milliseconds metricsTimeout = kMetricsTimeout;
        std::chrono::milliseconds probeLimit = kProbeLimit;
        std::chrono::milliseconds fallbackMinRemaining = kFallbackMinRemaining;
        std::chrono::milliseconds portRetry = kPortRetry;
        std::chrono::milliseconds versionWait = kVersionWait;
    };

    DesktopEngine(StatusCallback onStatus, SettingsSource getSettings, Options options,
                  QObject* parent = nullptr);
    ~DesktopEngine() override;

    static EngineFactory factory(Options options);
    // The defaults, with what the environment overrides: ZELVAN_CORE_DIR (the core's folder),
    // ZELVAN_CHECK_URL and ZELVAN_FALLBACK_CHECK_URL (the connectivity-check URLs; tests and
    // tools point them at loopback servers). ZELVAN_CHECK_URL alone sets both, and either takes
    // the place of a stored `pingUrl` that holds the default.
    static Options optionsFromEnvironment();

    QCoro::Task<> init() override;
    QCoro::Task<bool> connectTunnel(ServerItem server, std::string name) override;
    QCoro::Task<> disconnectTunnel() override;
    QCoro::Task<std::int64_t> ping(ServerItem server) override;
    void cancelPings() override;

    QCoro::Task<std::string> coreVersion() override;
    std::string logs() const override;
    std::string logFilePath() const override;
    std::string coreLocation() const override;
    QString coreExecutable() const;

    // A TCP port on 127.0.0.1 that was free a moment ago. Throws when none can be had.
    static int freePort();
    // Whether a line of the core's output is its start line.
    static bool isStartLine(const std::string& line);
    // A running time as hours:minutes:seconds, two digits at least in each field.
    static std::string formatDuration(std::chrono::seconds elapsed);
    void addLog(const std::string& line);

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // Waits until something accepts connections on the probe's port.
    QCoro::Task<> waitPort(int port, std::shared_ptr<bool> exited, Deadline deadline);
    // One probe core from start to kill: the figure, or the failure and whether the core ended
    // before its port opened.
    struct ProbeAttempt {
        std::int64_t result = -1;
        std::string failure;
        bool coreEndedEarly = false;
    };
    QCoro::Task<ProbeAttempt> probeOnce(ServerItem server, std::string prefix, QString executable,
                                        Deadline deadline);
    // The warm-up and the timed request through the probe's proxy, timed on the probe worker's
    // thread.
    QCoro::Task<std::int64_t> measure(int port, std::string prefix, Deadline deadline);
    // Reports a state; `endReason` tells why a core ended by itself.
    void reportState(ConnectionState state, std::string endReason = {});
    void startTicker();
    void stopTicker();
    QCoro::Task<> readCounters();
    void flushDns();
    QCoro::Task<> tunnelDns(bool on, std::vector<std::string> servers);

    StatusCallback onStatus_;
    SettingsSource getSettings_;
    Options options_;
    QString coreDir_;
    std::shared_ptr<CoreLogFile> logFile_;
    std::shared_ptr<CoreProcess> coreProcess_;
    std::set<std::shared_ptr<CoreProcess>> probes_;
    // Made on the first probe; engines that never probe start no thread.
    std::unique_ptr<ProbeWorker> probeWorker_;
    QTimer ticker_;
    std::optional<std::chrono::steady_clock::time_point> startedAt_;
    int statsPort_ = 0;
    std::int64_t lastUp_ = 0;
    std::int64_t lastDown_ = 0;
    std::deque<std::string> logLines_;
};

}  // namespace zelvan
