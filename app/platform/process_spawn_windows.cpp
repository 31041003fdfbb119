// Windows starts processes without copying the caller, so QProcess serves; the job object of
// win_job.h ends every child (and every process the child starts) with the application.
#include <QProcess>

#include "platform/process_spawn.h"
#include "platform/win_job.h"

namespace zelvan {

class SpawnedProcess::Impl {
public:
    explicit Impl(SpawnedProcess* owner) : owner_(owner) {
        QObject::connect(&process_, &QProcess::started, owner_, [this] {
            // Already in the job when the system could put it there at creation (attaching again
            // changes nothing); without the job it still runs, and may then outlive an abnormal
            // end of ours.
            WinJob::attach(static_cast<std::uint32_t>(process_.processId()));
            emit owner_->started();
        });
        QObject::connect(&process_, &QProcess::errorOccurred, owner_,
                         [this](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) {
                                 emit owner_->startFailed(program_ + ": " + process_.errorString());
                             }
                         });
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, owner_,
                         [this] { forward(QProcess::StandardOutput); });
        QObject::connect(&process_, &QProcess::readyReadStandardError, owner_,
                         [this] { forward(QProcess::StandardError); });
        QObject::connect(&process_, &QProcess::finished, owner_,
                         [this](int exitCode, QProcess::ExitStatus status) {
                             forward(QProcess::StandardOutput);
                             forward(QProcess::StandardError);
                             const bool normal = status == QProcess::NormalExit;
                             emit owner_->finished(normal ? exitCode : -1, normal);
                         });
    }

    ~Impl() {
        QObject::disconnect(&process_, nullptr, owner_, nullptr);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(1000);
        }
    }

    void start(const SpawnRequest& request) {
        program_ = request.program;
        // Into the job at creation, so nothing the child starts at once escapes it.
        process_.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* args) {
            if (_STARTUPINFOW* inJob = creation_.extend(*args->startupInfo)) {
                args->startupInfo = inJob;
                args->flags |= WinJob::CreationInJob::kCreationFlag;
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& variable : request.environment) {
            env.insert(variable.first, variable.second);
        }
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(request.workingDirectory);
        process_.start(request.program, request.arguments);
    }

    qint64 pid() const { return process_.processId(); }
    void write(const QByteArray& data) { process_.write(data); }
    void closeInput() { process_.closeWriteChannel(); }
    void kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
        }
    }

private:
    void forward(QProcess::ProcessChannel channel) {
        process_.setReadChannel(channel);
        const QByteArray data = process_.readAll();
        if (!data.isEmpty()) {
            emit owner_->output(
                channel == QProcess::StandardOutput ? Stream::Output : Stream::Error, data);
        }
    }

    SpawnedProcess* owner_;
    QString program_;
    WinJob::CreationInJob creation_;
    QProcess process_;
};

SpawnedProcess::SpawnedProcess() : impl_(std::make_unique<Impl>(this)) {}

SpawnedProcess::~SpawnedProcess() = default;

void SpawnedProcess::start(const SpawnRequest& request) {
    impl_->start(request);
}

qint64 SpawnedProcess::pid() const {
    return impl_->pid();
}

void SpawnedProcess::write(const QByteArray& data) {
    impl_->write(data);
}

void SpawnedProcess::closeInput() {
    impl_->closeInput();
}

void SpawnedProcess::kill() {
    impl_->kill();
}

}  // namespace zelvan
