#include "services/engine/core_process.h"

#include <QPointer>
#include <stdexcept>

#include "async/signal_wait.h"
#include "platform/core_containment.h"

namespace zelvan {
namespace {

// Starting a program takes milliseconds; this only bounds a system that hangs.
constexpr std::chrono::milliseconds kStartLimit{30'000};

}  // namespace

std::shared_ptr<CoreProcess> CoreProcess::create(QString executable, QString coreDir) {
    return std::shared_ptr<CoreProcess>(new CoreProcess(std::move(executable), std::move(coreDir)),
                                        [](CoreProcess* process) { process->deleteLater(); });
}

CoreProcess::CoreProcess(QString executable, QString coreDir)
    : executable_(std::move(executable)), coreDir_(std::move(coreDir)) {
    process_.setProgram(executable_);
    process_.setArguments({"run", "-c", "stdin:"});
    process_.setWorkingDirectory(coreDir_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XRAY_LOCATION_ASSET", coreDir_);
    process_.setProcessEnvironment(env);
    CoreContainment::prepare(process_);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, this,
                     [this] { readOutput(QProcess::StandardOutput, false); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, this,
                     [this] { readOutput(QProcess::StandardError, false); });
    QObject::connect(&process_, &QProcess::finished, this, &CoreProcess::handleFinished);
    QObject::connect(&process_, &QProcess::stateChanged, this,
                     [this](QProcess::ProcessState state) {
                         if (state != QProcess::Starting) {
                             emit startSettled();
                         }
                     });
}

CoreProcess::~CoreProcess() {
    // A process still running is killed by QProcess on destruction; its last signals must not
    // reach this half-destroyed object.
    QObject::disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

QCoro::Task<> CoreProcess::start() {
    QPointer<CoreProcess> self(this);
    process_.start();
    // Waits for the outcome itself: a failed start ends the wait at once, where waiting for
    // "started" alone would sit out its whole time limit.
    while (self && process_.state() == QProcess::Starting) {
        co_await SignalWait::wait(this, &CoreProcess::startSettled, kStartLimit);
    }
    if (!self) {
        co_return;
    }
    if (process_.state() != QProcess::Running) {
        throw std::runtime_error(executable_.toStdString() + ": " +
                                 process_.errorString().toStdString());
    }
    // Without containment the core still runs; it may then outlive an abnormal end of ours.
    CoreContainment::attach(process_.processId());
}

QCoro::Task<> CoreProcess::writeConfig(std::string config) {
    // QProcess sends buffered input on its own and closes the channel once all of it is out;
    // waiting here would hang on a core that never reads its input.
    process_.write(config.data(), static_cast<qint64>(config.size()));
    process_.closeWriteChannel();
    co_return;
}

void CoreProcess::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
    }
}

QCoro::Task<int> CoreProcess::waitExit(std::chrono::milliseconds limit) {
    if (!exited_) {
        QPointer<CoreProcess> self(this);
        co_await SignalWait::wait(this, &CoreProcess::ended, limit);
        if (!self || !exited_) {
            co_return kAbnormalExit;
        }
    }
    co_return exitCode_;
}

void CoreProcess::readOutput(QProcess::ProcessChannel channel, bool last) {
    process_.setReadChannel(channel);
    LineSplitter& splitter = channel == QProcess::StandardOutput ? stdout_ : stderr_;
    emitLines(splitter.feed(process_.readAll()));
    if (last) {
        emitLines(splitter.finish());
    }
}

void CoreProcess::emitLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (onLine) {
            onLine(line);
        }
    }
}

void CoreProcess::handleFinished(int exitCode, QProcess::ExitStatus status) {
    if (exited_) {
        return;
    }
    readOutput(QProcess::StandardOutput, true);
    readOutput(QProcess::StandardError, true);
    exited_ = true;
    exitCode_ = status == QProcess::NormalExit ? exitCode : kAbnormalExit;
    if (onExit) {
        onExit(exitCode_);
    }
    emit ended();
}

}  // namespace zelvan
