/*
 * Runs the core program as a child process for the tunnel connection, and starts further
 * short-lived cores to measure server latency. A connect stops the former core, starts a new one,
 * feeds it its configuration, waits for its start line, points DNS at the tunnel and starts a
 * ticker that polls the core's traffic counters. coreProcess_ marks the core whose events count:
 * disconnecting clears it before the kill, and suspended connects compare it with their own
 * process to see whether they were superseded. Coroutines carry a QPointer to the engine, since it
 * may be destroyed while they are suspended.
 */
#include "services/engine/desktop_engine.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "async/detach.h"
#include "async/one_shot.h"
#include "async/signal_wait.h"
#include "core/config/config_builder.h"
#include "core/engine/probe_log_text.h"
#include "core/engine/traffic_counters.h"
#include "core/errors.h"
#include "core/lang.h"
#include "platform/process_spawn.h"
#include "platform/system_commands.h"
#include "services/engine/core_log_file.h"
#include "services/engine/core_process.h"
#include "services/engine/probe_worker.h"

namespace zelvan {
namespace {

// What one connect learns about its core while waiting for the start line.
struct StartAttempt {
    // Given true by the start line and false by the core's exit, so a core that dies early need
    // not cost the whole start wait. Shared, because the process handlers use it as well as the
    // waiting connect.
    std::shared_ptr<OneShot> started = std::make_shared<OneShot>();
    // Set from the core's output when it complains, in English or Russian, that something already
    // exists; it does nothing but choose the text in startError().
    bool adapterExists = false;
    // The core ended while it was still the connection's core: nobody stopped it.
    bool endedByItself = false;
};

// The error a probe's failure stands for, as the probe reports it.
std::exception_ptr probeError(const ProbeFailure& failure) {
    // The kind picks the exception: a status of 403 becomes the message "HTTP 403", while Other
    // leaves the switch and carries the worker's own text as a runtime_error.
    switch (failure.kind) {
        case ProbeFailure::Kind::NoResponse:
            return std::make_exception_ptr(MessageError(tr("нет ответа", "no response")));
        case ProbeFailure::Kind::HttpStatus:
            return std::make_exception_ptr(MessageError("HTTP " + std::to_string(failure.status)));
        case ProbeFailure::Kind::Other:
            break;
    }
    return std::make_exception_ptr(std::runtime_error(failure.text));
}

MessageError startError(const StartAttempt& attempt) {
    if (attempt.adapterExists) {
        return MessageError(
            tr("мешает другой VPN (например, Happ в режиме TUN). Выключите его "
               "и подключитесь снова",
               "another VPN is running (e.g. Happ in TUN mode). Turn it off and "
               "connect again"));
    }
    return MessageError(
        tr("Ядро не запустилось — откройте «Логи»", "VPN core did not start — open \"Logs\""));
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The core's metrics document, over a connection used for this one request only.
QCoro::Task<QByteArray> readMetrics(int port, std::chrono::milliseconds timeout) {
    // Declared before the reply so that it is destroyed after it: the manager is the reply's Qt
    // parent and would otherwise delete an object the unique_ptr still owns.
    auto manager = std::make_unique<QNetworkAccessManager>();
    // The metrics listener is on loopback, so a proxy configured for the application or the system
    // must not get in between.
    manager->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/debug/vars").arg(port)));
    // A stalled transfer is aborted after this time, which also emits finished; without it the
    // await below could hang on a core that accepts but never answers.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (reply->error() != QNetworkReply::NoError) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    co_return reply->readAll();
}

}  // namespace

DesktopEngine::DesktopEngine(StatusCallback onStatus, SettingsSource getSettings, Options options,
                             QObject* parent)
    : QObject(parent),
      onStatus_(std::move(onStatus)),
      getSettings_(std::move(getSettings)),
      options_(std::move(options)) {
    // Empty configuration sources are filled in here, so later code calls them without a check.
    // logFile, flushDns and tunnelDns may stay empty and are resolved where they are used.
    if (!options_.tunConfig) {
        options_.tunConfig = [](const ServerItem& server, const AppSettings& settings, int port) {
            return ConfigBuilder::forWindowsTun(server, port, settings);
        };
    }
    if (!options_.probeConfig) {
        options_.probeConfig = [](const ServerItem& server, const AppSettings& settings, int port) {
            return ConfigBuilder::forProbe(server, port, settings);
        };
    }
    // canonicalPath() follows symbolic links: a link in one folder to a program in another finds
    // "core" beside the real program, not beside the link. A folder given in the options is made
    // absolute, so it no longer depends on the current directory.
    coreDir_ = options_.coreDir.isEmpty()
                   ? QDir(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath())
                         .filePath("core")
                   : QDir(options_.coreDir).absolutePath();
    logFile_ = options_.logFile;
    ticker_.setInterval(options_.tickInterval);
    // A tick starts its reading and does not wait for it. With the defaults a silent request is
    // given up after 500 ms, before the next tick at 1000 ms.
    QObject::connect(&ticker_, &QTimer::timeout, this,
                     [this] { detach(readCounters(), "tick: "); });
}

DesktopEngine::~DesktopEngine() {
    // The cores end with the engine.
    if (coreProcess_) {
        // A destructor cannot await the exit, so it just kills. Coroutines still suspended find
        // their QPointer null when they resume and return.
        coreProcess_->kill();
    }
    cancelPings();
}

DesktopEngine::Options DesktopEngine::optionsFromEnvironment() {
    Options options;
    if (const QString dir = qEnvironmentVariable("ZELVAN_CORE_DIR"); !dir.isEmpty()) {
        options.coreDir = dir;
    }
    // One injected URL stands for both, so a tool that sets only it never probes a public one.
    if (const QString url = qEnvironmentVariable("ZELVAN_CHECK_URL"); !url.isEmpty()) {
        options.primaryCheckUrl = url.toStdString();
        options.fallbackCheckUrl = url.toStdString();
    }
    // Read after the shared URL so that it wins for the fallback: with A in the first variable and
    // B in this one, primary is A and fallback is B. Set alone, it leaves the primary at its
    // default.
    if (const QString url = qEnvironmentVariable("ZELVAN_FALLBACK_CHECK_URL"); !url.isEmpty()) {
        options.fallbackCheckUrl = url.toStdString();
    }
    return options;
}

EngineFactory DesktopEngine::factory(Options options) {
    // The options are captured by value, so the factory can be called again after its caller is
    // gone. Engines made from options with a log file share that one file object.
    return [options](StatusCallback onStatus, SettingsSource getSettings) {
        return std::make_unique<DesktopEngine>(std::move(onStatus), std::move(getSettings),
                                               options);
    };
}

std::string DesktopEngine::logFilePath() const {
    const CoreLogFile& file = logFile_ ? *logFile_ : CoreLogFile::forApplication();
    return QDir::toNativeSeparators(file.path()).toStdString();
}

std::string DesktopEngine::coreLocation() const {
    return QDir::toNativeSeparators(coreDir_).toStdString();
}

QString DesktopEngine::coreExecutable() const {
    return QDir(coreDir_).filePath(coreExecutableName());
}

// Nothing to prepare on the desktop; connectTunnel() and ping() still await it as part of the
// common engine interface.
QCoro::Task<> DesktopEngine::init() {
    co_return;
}

// Returns true when connected, and also when a disconnect or newer connect took over; false means
// the engine was destroyed meanwhile. Failures to start are thrown.
QCoro::Task<bool> DesktopEngine::connectTunnel(ServerItem server, std::string name) {
    QPointer<DesktopEngine> self(this);
    co_await init();
    // The former core is stopped before anything else, so a connect that then fails, for instance
    // on a missing program, leaves no old connection running.
    co_await disconnectTunnel();
    if (!self) {
        co_return false;
    }
    const QString executable = coreExecutable();
    if (!QFileInfo(executable).isFile()) {
        const std::string path = QDir::toNativeSeparators(executable).toStdString();
        throw MessageError(zelvan::tr("Не найдено ядро: " + path, "VPN core not found: " + path));
    }
    // Chosen anew for this connection and kept in a member, because the configuration tells the
    // core to listen there and readCounters() asks there.
    statsPort_ = freePort();
    // One snapshot serves both the configuration and the DNS list further down, so a settings
    // change during the start cannot mix old and new values.
    const AppSettings settings = getSettings_();
    const std::string config = options_.tunConfig(server, settings, statsPort_);

    reportState(ConnectionState::Connecting);
    addLog("--- подключение: " + name);
    const std::shared_ptr<CoreProcess> process = CoreProcess::create(executable, coreDir_);
    const auto attempt = std::make_shared<StartAttempt>();
    // The exit handler gets a plain pointer, used for comparison alone. A shared one stored in the
    // process's own handler would make the process keep itself alive.
    CoreProcess* const raw = process.get();
    // Published before the start, so a disconnect arriving while the start is pending finds a
    // process to kill.
    coreProcess_ = process;
    // Collected from the configuration before the core can print anything, so the line handler
    // masks these values from the first line on.
    const auto secrets = std::make_shared<const std::vector<std::string>>(secretValues(config));
    process->onLine = [this, self, attempt, secrets](const std::string& line) {
        if (!self) {
            return;
        }
        addLog(maskSecretValues(line, *secrets));
        if (contains(line, "already exists") || contains(line, "уже существует")) {
            attempt->adapterExists = true;
        }
        if (!attempt->started->hasResult() && isStartLine(line)) {
            attempt->started->give(true);
        }
    };
    process->onExit = [this, self, raw, attempt](int exitCode) {
        // Comes before the engine check, so the waiter is released even when the engine is gone.
        attempt->started->give(false);
        if (!self) {
            return;
        }
        addLog("--- ядро завершилось, код " + std::to_string(exitCode));
        // Only the current core may end the connection; an old one's exit is history.
        if (coreProcess_.get() == raw) {
            attempt->endedByItself = true;
            // Cleared before the report, so a status callback that reacts by connecting again
            // finds no current core. Letting go inside the core's own exit callback relies on
            // CoreProcess being deleted later, on the event loop.
            coreProcess_.reset();
            stopTicker();
            reportState(ConnectionState::Disconnected,
                        zelvan::tr("ядро завершилось с кодом " + std::to_string(exitCode),
                                   "the core exited with code " + std::to_string(exitCode)));
        }
    };

    try {
        co_await process->start();
    } catch (...) {
        // Nothing runs, so the connection must not stay "CONNECTING".
        if (self && coreProcess_ == process) {
            // The identity check above keeps a superseded connect from clearing its successor's
            // core or reporting its end.
            coreProcess_.reset();
            reportState(ConnectionState::Disconnected);
        }
        throw;
    }
    if (!self) {
        co_return false;
    }
    // The core was started to read its configuration from standard input; closing the input
    // afterwards marks the end of it.
    co_await process->writeConfig(config);
    if (!self) {
        co_return false;
    }
    const bool started = co_await attempt->started->wait(options_.startWait);
    if (!self) {
        co_return false;
    }
    if (coreProcess_ != process) {
        // A disconnect or a newer connect took over and reports for itself. A core that ended
        // by itself before its start line is a failure, not a connection.
        if (!started && attempt->endedByItself) {
            // The exit handler has already cleared coreProcess_ and reported Disconnected, so
            // throwing the reason is all that remains.
            throw startError(*attempt);
        }
        co_return true;
    }
    if (!started) {
        // The start line did not come, yet this core is still current and may be running.
        // Disconnecting kills it and reports Disconnected before the error reaches the caller.
        co_await disconnectTunnel();
        throw startError(*attempt);
    }
    // Lookups go through the tunnel before it counts as connected.
    co_await tunnelDns(true, settings.dnsList());
    if (!self) {
        co_return false;
    }
    if (coreProcess_ != process) {
        co_return true;  // a disconnect or a newer connect took over, as above
    }
    // Started before the report: if the status callback disconnects at once, its stopTicker() must
    // come after this call, or the ticker would run on without a core.
    startTicker();
    reportState(ConnectionState::Connected);
    co_return true;
}

QCoro::Task<> DesktopEngine::disconnectTunnel() {
    // Cleared before the kill, so the dying core's exit handler reports nothing.
    const std::shared_ptr<CoreProcess> process = std::move(coreProcess_);
    coreProcess_.reset();
    stopTicker();
    // With no core there is no Disconnected report either, so the call at the head of
    // connectTunnel() stays silent on a first connect.
    if (!process) {
        co_return;
    }
    QPointer<DesktopEngine> self(this);
    process->kill();
    // Waits for at most stopWait, 5 s by default. The exit code is ignored and the clean-up goes
    // on whether or not the core ended in time.
    co_await process->waitExit(options_.stopWait);
    if (!self) {
        co_return;
    }
    co_await tunnelDns(false, {});
    if (!self) {
        co_return;
    }
    // Comes after the resolver is pointed back, so answers cached during the tunnel are dropped
    // once new lookups no longer use it.
    flushDns();
    reportState(ConnectionState::Disconnected);
}

// Returns milliseconds or -1; a failure recorded in the attempt goes to the log instead of being
// thrown.
QCoro::Task<std::int64_t> DesktopEngine::ping(ServerItem server) {
    QPointer<DesktopEngine> self(this);
    co_await init();
    const std::string prefix = "[ping " + server.name + "] ";
    const QString executable = coreExecutable();
    if (!QFileInfo(executable).isFile()) {
        addLog(prefix + "нет ядра: " + QDir::toNativeSeparators(executable).toStdString());
        co_return -1;
    }
    // One deadline covers both tries: with the default 7 s, a first core that fails after 1 s
    // leaves 6 s for the second.
    const Deadline deadline = std::chrono::steady_clock::now() + options_.probeLimit;
    ProbeAttempt attempt = co_await probeOnce(server, prefix, executable, deadline);
    // A core that ended before its port opened may have lost the port it was given to another
    // connection in the moment between choosing and binding it: one more try, with a new port.
    if (self && attempt.coreEndedEarly && std::chrono::steady_clock::now() < deadline) {
        addLog(prefix + "ядро завершилось до начала: ещё одна попытка с другим портом");
        attempt = co_await probeOnce(server, prefix, executable, deadline);
    }
    if (!self) {
        co_return -1;
    }
    if (!attempt.failure.empty()) {
        addLog(prefix + "ошибка: " + attempt.failure);
        co_return -1;
    }
    co_return attempt.result;
}

QCoro::Task<DesktopEngine::ProbeAttempt> DesktopEngine::probeOnce(ServerItem server,
                                                                  std::string prefix,
                                                                  QString executable,
                                                                  Deadline deadline) {
    QPointer<DesktopEngine> self(this);
    const int port = freePort();
    // Shared by the exit handler, which sets it, and waitPort(), which stops looking once the core
    // is gone.
    const auto exited = std::make_shared<bool>(false);
    const std::shared_ptr<CoreProcess> process = CoreProcess::create(executable, coreDir_);
    // Known once the configuration is made, before the core reads it.
    const auto secrets = std::make_shared<std::vector<std::string>>();
    process->onLine = [this, self, prefix, secrets](const std::string& line) {
        if (self) {
            addLog(prefix + maskSecretValues(line, *secrets));
        }
    };
    process->onExit = [this, self, prefix, exited](int exitCode) {
        *exited = true;
        // Codes 0, 1 and -1 pass silently; an exit with 2, for example, is logged.
        if (self && exitCode != 0 && exitCode != 1 && exitCode != CoreProcess::kAbnormalExit) {
            addLog(prefix + "ядро вышло, код " + std::to_string(exitCode));
        }
    };
    ProbeAttempt attempt;
    bool portOpened = false;
    try {
        // Registered before the start, so cancelPings() reaches a probe whose core is still
        // starting.
        probes_.insert(process);
        co_await process->start();
        if (!self) {
            co_return attempt;
        }
        const std::string config = options_.probeConfig(server, getSettings_(), port);
        *secrets = secretValues(config);
        addLog(prefix + describeProbeConfig(config));
        addLog(prefix + maskedProbeConfig(config));
        co_await process->writeConfig(config);
        if (!self) {
            co_return attempt;
        }
        co_await waitPort(port, exited, deadline);
        if (!self) {
            co_return attempt;
        }
        // From here on a failure belongs to the measurement: coreEndedEarly stays false and ping()
        // does not try again.
        portOpened = true;
        attempt.result = co_await measure(port, prefix, deadline);
    } catch (const std::exception& e) {
        attempt.failure = errorText(e);
    } catch (...) {
        attempt.failure = "unknown error";
    }
    // cancelPings() ends the cores it takes from the list: that is no early end to try again.
    const bool cancelled = self && probes_.find(process) == probes_.end();
    // A core that rejects its configuration exits before the port opens, which gives true and a
    // second try; a timeout with the core still running gives false. The cancelled flag must be
    // read before the erase below, since absence from the list is what marks a cancelled probe.
    attempt.coreEndedEarly = !attempt.failure.empty() && !portOpened && *exited && !cancelled;
    // The probe core never outlives its probe, however the probe ended.
    process->onLine = nullptr;
    // Handlers are removed ahead of the kill, so the death caused here adds nothing to the log.
    process->onExit = nullptr;
    process->kill();
    if (self) {
        probes_.erase(process);
    }
    co_return attempt;
}

void DesktopEngine::cancelPings() {
    for (const std::shared_ptr<CoreProcess>& process : probes_) {
        if (!process->exited()) {
            process->kill();
        }
    }
    // Emptying the list tells probeOnce() that its probe was cancelled. The processes survive
    // this, because the suspended probes hold their own references.
    probes_.clear();
}

QCoro::Task<> DesktopEngine::waitPort(int port, std::shared_ptr<bool> exited, Deadline deadline) {
    const auto giveUp = std::chrono::steady_clock::now() + kPortLooking;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw MessageError(
                zelvan::tr("ядро не открыло порт вовремя", "core did not open the port in time"));
        }
        // Looked at before another connection is tried, so a dead core ends the wait at once with
        // a message of its own.
        if (*exited) {
            throw MessageError(zelvan::tr("ядро не запустилось (ошибка в конфиге?)",
                                          "core did not start (config error?)"));
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // A refused connection ends the attempt at once, without waiting out a time limit.
        while ((socket.state() == QAbstractSocket::HostLookupState ||
                socket.state() == QAbstractSocket::ConnectingState) &&
               std::chrono::steady_clock::now() < deadline) {
            // Resumes on a state change, or after portRetry at the latest, so that the deadline is
            // checked again even when the socket stays silent.
            co_await SignalWait::wait(&socket, &QAbstractSocket::stateChanged, options_.portRetry);
        }
        if (socket.state() == QAbstractSocket::ConnectedState) {
            // The connection was just a question whether the port is open; it is dropped without
            // sending anything.
            socket.abort();
            co_return;
        }
        socket.abort();
        co_await QCoro::sleepFor(options_.portRetry);
    }
    throw MessageError(
        zelvan::tr("ядро не открыло порт за 10 с", "core did not open the port in 10 s"));
}

QCoro::Task<std::int64_t> DesktopEngine::measure(int port, std::string prefix, Deadline deadline) {
    // Every request carries its own limit (the time left), which covers connecting too.
    const std::string pingUrl = getSettings_().pingUrl;
    ProbeRequest request;
    request.proxyPort = port;
    // A stored default is no choice of the user's: the URL this engine was given (an injected
    // one in tools and tests) stands in for it.
    const bool ownUrl = !pingUrl.empty() && pingUrl != AppSettings::defaultPingUrl();
    // An empty setting or the stored default yields the engine's primary URL; another value is
    // used as it is.
    request.url = ownUrl ? pingUrl : options_.primaryCheckUrl;
    request.fallbackUrl = options_.fallbackCheckUrl;
    request.deadline = deadline;
    request.fallbackMinRemaining = options_.fallbackMinRemaining;
    if (!probeWorker_) {
        probeWorker_ = std::make_unique<ProbeWorker>();
    }
    QPointer<DesktopEngine> self(this);
    const QFuture<ProbeOutcome> measured = probeWorker_->measure(request);
    const ProbeOutcome outcome = co_await measured;
    if (!self) {
        co_return -1;
    }
    // The first URL failed and the fallback was tried. This is logged even when the fallback then
    // succeeds, so the log explains where the figure came from.
    if (outcome.fellBackAfter) {
        addLog(prefix + request.url + ": " + errorText(probeError(*outcome.fellBackAfter)) +
               " — пробую запасной адрес");
    }
    if (outcome.failure) {
        // Thrown into probeOnce(), which turns it into the attempt's failure text.
        std::rethrow_exception(probeError(*outcome.failure));
    }
    // Relies on the worker setting elapsedMs whenever it reports no failure.
    addLog(prefix + std::to_string(*outcome.elapsedMs) + " мс");
    co_return *outcome.elapsedMs;
}

// Yields an empty string when the program is missing, cannot start, ends abnormally or takes
// longer than versionWait; nothing is thrown for these.
QCoro::Task<std::string> DesktopEngine::coreVersion() {
    const QString executable = coreExecutable();
    if (!QFileInfo(executable).isFile()) {
        co_return "";
    }
    auto process = std::make_unique<SpawnedProcess>();
    auto ended = std::make_shared<OneShot>();
    auto output = std::make_shared<QByteArray>();
    // The signals are connected before the start, so a failure reported immediately is not missed.
    // Standard error is left out, since it could put a different line first.
    QObject::connect(process.get(), &SpawnedProcess::output, ended.get(),
                     [output](SpawnedProcess::Stream stream, const QByteArray& data) {
                         if (stream == SpawnedProcess::Stream::Output) {
                             *output += data;
                         }
                     });
    QObject::connect(process.get(), &SpawnedProcess::finished, ended.get(),
                     [ended](int, bool normal) { ended->give(normal); });
    QObject::connect(process.get(), &SpawnedProcess::startFailed, ended.get(),
                     [ended] { ended->give(false); });
    SpawnRequest request;
    request.program = executable;
    request.arguments = {"version"};
    request.workingDirectory = coreDir_;
    process->start(request);
    process->closeInput();
    if (!co_await ended->wait(options_.versionWait)) {
        co_return "";
    }
    // Keeps the first line without surrounding whitespace: "core 1.0\r\nbuilt today" gives "core
    // 1.0".
    co_return QString::fromUtf8(*output).section('\n', 0, 0).trimmed().toStdString();
}

std::string DesktopEngine::logs() const {
    std::string text;
    for (const std::string& line : logLines_) {
        // Separators go between lines, so "a" and "b" give "a\nb" with no trailing break. Empty
        // lines at the very start add nothing.
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

int DesktopEngine::freePort() {
    QTcpServer server;
    // Port 0 lets the system pick a free one. The listener closes on return, which releases the
    // number for the core to bind.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("no free local port: " + server.errorString().toStdString());
    }
    return server.serverPort();
}

// Needs both "Xray " somewhere and " started" at the end: "Xray 1.0 started\r" matches, while
// "Xray 1.0 started at noon" and "Xray 1.0 restarted" do not.
bool DesktopEngine::isStartLine(const std::string& line) {
    if (!contains(line, "Xray ")) {
        return false;
    }
    const std::size_t end = line.find_last_not_of(" \t\r\n\v\f");
    const std::string trimmed = end == std::string::npos ? "" : line.substr(0, end + 1);
    const std::string suffix = " started";
    // The length test comes first because the subtraction in the comparison would wrap around on a
    // shorter text.
    return trimmed.size() >= suffix.size() &&
           trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string DesktopEngine::formatDuration(std::chrono::seconds elapsed) {
    // Negative times count as zero. 3725 s gives 01:02:05, and hours grow past two digits: 360000
    // s gives 100:00:00.
    const long long total = elapsed.count() < 0 ? 0 : elapsed.count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

void DesktopEngine::addLog(const std::string& line) {
    logLines_.push_back(line);
    // Memory keeps the latest 400 lines for logs(); the file is handed each line regardless.
    while (logLines_.size() > kLogLines) {
        logLines_.pop_front();
    }
    (logFile_ ? *logFile_ : CoreLogFile::forApplication()).write(line);
}

void DesktopEngine::reportState(ConnectionState state, std::string endReason) {
    CoreStatus status;
    status.state = state;
    status.endReason = std::move(endReason);
    if (onStatus_) {
        onStatus_(status);
    }
}

void DesktopEngine::startTicker() {
    // Besides timing the connection, this value identifies it: readCounters() compares it after
    // its await. The totals restart at zero because a new core counts from the beginning.
    startedAt_ = std::chrono::steady_clock::now();
    lastUp_ = 0;
    lastDown_ = 0;
    ticker_.start();
}

void DesktopEngine::stopTicker() {
    ticker_.stop();
    // Also invalidates a reading still under way, which would otherwise report Connected after the
    // end.
    startedAt_.reset();
}

QCoro::Task<> DesktopEngine::readCounters() {
    if (!startedAt_) {
        co_return;
    }
    // The connection this tick reads for; a newer one (or none) by the time the answer arrives
    // means the reading is history and must not be reported.
    const auto startedAt = *startedAt_;
    // Starting from the last totals means that a failed request leaves them unchanged and shows a
    // speed of zero rather than a jump.
    std::int64_t up = lastUp_;
    std::int64_t down = lastDown_;
    QPointer<DesktopEngine> self(this);
    try {
        const QByteArray body = co_await readMetrics(statsPort_, options_.metricsTimeout);
        sumOutboundTraffic(
            std::string_view(body.constData(), static_cast<std::size_t>(body.size())), up, down);
    } catch (const std::exception&) {
        // An unreadable reading still reports the running time.
    }
    if (!self || startedAt_ != startedAt) {
        co_return;
    }
    CoreStatus status;
    status.duration = formatDuration(std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - startedAt));
    // The growth since the last reading, which is a per-second speed at the default one-second
    // tick. Totals of 3000 and then 5000 give 2000; a falling total gives 0, not a negative speed.
    status.uploadSpeed = std::max<std::int64_t>(0, up - lastUp_);
    status.downloadSpeed = std::max<std::int64_t>(0, down - lastDown_);
    status.state = ConnectionState::Connected;
    // Stored after the speeds are taken, as they need the former totals.
    lastUp_ = up;
    lastDown_ = down;
    if (onStatus_) {
        onStatus_(status);
    }
}

void DesktopEngine::flushDns() {
    if (options_.flushDns) {
        options_.flushDns();
    } else {
        flushDnsCache();
    }
}

QCoro::Task<> DesktopEngine::tunnelDns(bool on, std::vector<std::string> servers) {
    QPointer<DesktopEngine> self(this);
    std::optional<std::string> failed;
    if (options_.tunnelDns) {
        // An injected function replaces the platform's way entirely. Either one returns a reason
        // on failure, which is logged without stopping the connect or disconnect that awaits this.
        failed = co_await options_.tunnelDns(on, std::move(servers));
    } else {
        failed = co_await routeDnsThroughTunnel(on, std::move(servers));
    }
    // Not fatal: where the resolver cannot be pointed at the tunnel, the lockdown stops lookups.
    if (self && failed) {
        addLog("--- DNS: " + *failed);
    }
}

}  // namespace zelvan
