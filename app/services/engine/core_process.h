#pragma once
// One run of the core program: started with its fixed command line in the core folder,
// contained, fed its configuration on standard input; its output comes back as lines.

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/process_spawn.h"
#include "services/engine/line_splitter.h"

namespace zelvan {

class CoreProcess : public QObject {
    Q_OBJECT

public:
    // Exit code reported for a core that crashed, was killed or did not end in time.
    static constexpr int kAbnormalExit = -1;

    // Owned through shared pointers by everyone who waits on it; the object itself goes away
    // on the event loop, never inside one of its own signals.
    static std::shared_ptr<CoreProcess> create(QString executable, QString coreDir);
    ~CoreProcess() override;

    // Every line of standard output and standard error alike.
    std::function<void(const std::string&)> onLine;
    // Runs once when the process has ended, after its last line.
    std::function<void(int exitCode)> onExit;

    // Starts `executable run -c stdin:` in the core folder, with XRAY_LOCATION_ASSET set to it,
    // and puts the process into containment. Throws when the program cannot be started.
    QCoro::Task<> start();
    // Writes the configuration to standard input and closes it once all of it is written.
    QCoro::Task<> writeConfig(std::string config);
    void kill();
    // The exit code, or kAbnormalExit when `limit` passes first.
    QCoro::Task<int> waitExit(std::chrono::milliseconds limit);

    bool exited() const { return exited_; }
    qint64 pid() const { return process_.pid(); }

signals:
    void ended();
    // The start succeeded or failed.
    void startSettled();

private:
    CoreProcess(QString executable, QString coreDir);
    void handleFinished(int exitCode, bool normal);
    void emitLines(const std::vector<std::string>& lines);

    QString executable_;
    QString coreDir_;
    SpawnedProcess process_;
    LineSplitter stdout_;
    LineSplitter stderr_;
    bool startSettled_ = false;
    QString startFailure_;
    bool exited_ = false;
    int exitCode_ = kAbnormalExit;
};

}  // namespace zelvan
