#include "services/engine/core_process.h"

#include <QPointer>
#include <stdexcept>

#include "async/signal_wait.h"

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
    QObject::connect(&process_, &SpawnedProcess::started, this, [this] {
        startSettled_ = true;
        emit startSettled();
    });
    QObject::connect(&process_, &SpawnedProcess::startFailed, this, [this](const QString& why) {
        startSettled_ = true;
        startFailure_ = why;
        emit startSettled();
    });
    QObject::connect(&process_, &SpawnedProcess::output, this,
                     [this](SpawnedProcess::Stream stream, const QByteArray& data) {
                         LineSplitter& splitter =
                             stream == SpawnedProcess::Stream::Output ? stdout_ : stderr_;
                         emitLines(splitter.feed(data));
                     });
    QObject::connect(&process_, &SpawnedProcess::finished, this, &CoreProcess::handleFinished);
}

CoreProcess::~CoreProcess() {
    // The process's last signals must not reach this half-destroyed object; the process kills a
    // child that still runs.
    QObject::disconnect(&process_, nullptr, this, nullptr);
}

QCoro::Task<> CoreProcess::start() {
    QPointer<CoreProcess> self(this);
    SpawnRequest request;
    request.program = executable_;
    request.arguments = {"run", "-c", "stdin:"};
    request.workingDirectory = coreDir_;
    request.environment = {{"XRAY_LOCATION_ASSET", coreDir_}};
    process_.start(request);
    // A failed start may settle at once, where waiting for the signal alone would sit out its
    // whole time limit.
    while (self && !startSettled_) {
        co_await SignalWait::wait(this, &CoreProcess::startSettled, kStartLimit);
    }
    if (!self) {
        co_return;
    }
    if (!startFailure_.isEmpty()) {
        throw std::runtime_error(startFailure_.toStdString());
    }
}

QCoro::Task<> CoreProcess::writeConfig(std::string config) {
    // Written as the core reads it, and closed once all of it is out; waiting here would hang on
    // a core that never reads its input.
    process_.write(QByteArray::fromStdString(config));
    process_.closeInput();
    co_return;
}

void CoreProcess::kill() {
    if (!exited_) {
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

void CoreProcess::emitLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (onLine) {
            onLine(line);
        }
    }
}

void CoreProcess::handleFinished(int exitCode, bool normal) {
    if (exited_) {
        return;
    }
    emitLines(stdout_.finish());
    emitLines(stderr_.finish());
    exited_ = true;
    exitCode_ = normal ? exitCode : kAbnormalExit;
    if (onExit) {
        onExit(exitCode_);
    }
    emit ended();
}

}  // namespace zelvan
